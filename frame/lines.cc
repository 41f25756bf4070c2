/*
 * Cuts a text into CR-ended lines, each call returning the index to pass to the next, and
 * upper-cases ASCII letters in place.
 */
#include "frame/lines.h"

#include <algorithm>
#include <cstring>

namespace tolvar {
std::size_t next_line_view(std::string_view text, std::string_view& line, std::size_t start) {
  if (start >= text.size()) {
    line = {};
    return text.size();
  }
  const char* begin = text.data() + start;
  std::size_t left = text.size() - start;
  const void* cr = std::memchr(begin, '\r', left);
  std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : left;
  // The search stays within the line, so a NUL shortens only what is delivered: "AB\0C\r\nD" gives
  // "AB" and index 6.
  const void* nul = std::memchr(begin, '\0', length);
  line = std::string_view(
      begin, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : length);
  if (!cr) return text.size();
  // A CR may be the last byte: "AB\r" gives 0 + 2 + 2 = 4, brought back to 3.
  return std::min(start + length + 2, text.size());
}

std::size_t next_line(std::string_view text, std::string& line, std::size_t start,
                      line_case letters) {
  std::string_view view;
  std::size_t next = next_line_view(text, view, start);
  line.assign(view);
  if (letters == line_case::upper) upcase(line);
  return next;
}

std::size_t editor_line_number(std::string_view text, std::size_t offset) {
  // Keeps the end iterator inside the text; a line feed at the offset itself is not counted, so it
  // belongs to the line it ends.
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

void upcase(std::string& text) {
  // The string ends at its first NUL, as for a C string.
  for (char& c : text) {
    if (c == '\0') break;
    c = upper_ascii(c);
  }
}

void upcase(char* text) {
  // Only a NUL stops this loop, so the array must hold one.
  for (; *text != '\0'; ++text) *text = upper_ascii(*text);
}

}  // namespace tolvar
