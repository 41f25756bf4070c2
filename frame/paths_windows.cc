// Paths on Windows: '\' and '/' alike separate; a drive or a separator at
// the front roots a path.

#include "frame/paths.h"

namespace tolvar {
namespace {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

char path_separator() { return '\\'; }

std::size_t root_length(std::string_view path) {
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') {
    return path.size() >= 3 && is_path_separator(path[2]) ? 3 : 2;
  }
  if (path.empty() || !is_path_separator(path[0])) return 0;
  if (path.size() < 2 || !is_path_separator(path[1])) return 1;
  // "\\server\share\": the server and the share belong to the root.
  std::size_t at = 2;
  for (int part = 0; part < 2 && at < path.size(); ++part) {
    while (at < path.size() && !is_path_separator(path[at])) ++at;
    if (at < path.size()) ++at;
  }
  return at;
}

std::string_view separators_in_words() { return "'\\' or '/'"; }

}  // namespace tolvar
