#include "frame/lines.h"

#include <algorithm>

namespace tolvar {

std::size_t next_line(std::string_view text, std::string& line, std::size_t start,
                      std::uint16_t upper_case) {
  line.clear();
  if (start >= text.size()) return text.size();
  std::size_t cr = text.find('\r', start);
  std::size_t end = cr == std::string_view::npos ? text.size() : cr;
  std::string_view content = text.substr(start, end - start);
  line.assign(content.substr(0, content.find('\0')));
  if (upper_case == LINE_UPPER_CASE) upcase(line);
  if (cr == std::string_view::npos) return text.size();
  return std::min(cr + 2, text.size());
}

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

void upcase(std::string& text) {
  // The string ends at its first NUL, as for a C string.
  for (char& c : text) {
    if (c == '\0') break;
    c = upper(c);
  }
}

void upcase(char* text) {
  for (; *text != '\0'; ++text) *text = upper(*text);
}

}  // namespace tolvar
