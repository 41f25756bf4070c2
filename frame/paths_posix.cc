// Paths on POSIX: '/' alone separates.

#include "frame/paths.h"

namespace tolvar {

bool is_path_separator(char c) { return c == '/'; }

char path_separator() { return '/'; }

std::size_t root_length(std::string_view path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

std::string_view separators_in_words() { return "'/'"; }

}  // namespace tolvar
