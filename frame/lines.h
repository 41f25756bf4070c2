#pragma once
// Lines of the host's text files. A line is the run of bytes up to a CR; the
// byte after the CR is taken to be its LF and skipped unread. Readers loop
// from index 0 until the returned index reaches the end of the text.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvar {

enum class line_case { as_read, upper };

// Puts the line that begins at `start` into `line` (without its CR LF; the
// copy stops early at a NUL byte) and returns the index where the next line
// begins, upper-cased with line_case::upper. The scan never passes the end of
// `text`: a last line without CR LF is delivered whole, and then, as after a
// CR that ends the text, the returned index is `text.size()`.
std::size_t next_line(std::string_view text, std::string& line, std::size_t start,
                      line_case letters);

// The same line as a view into `text`, for readers that match lines in place
// and copy only what they keep.
std::size_t next_line_view(std::string_view text, std::string_view& line, std::size_t start);

// The number an editor shows for the line that holds byte `offset`: 1 plus
// the line feeds before it.
std::size_t editor_line_number(std::string_view text, std::size_t offset);

// `c` upper-cased if it is an ASCII letter a to z; every other byte as it is.
inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Upper-cases the ASCII letters a to z in place; every other byte stays.
void upcase(std::string& text);
void upcase(char* text);

// Whether `a` and `b` are equal once both are upper-cased. Inline: a registry
// lookup compares names with it for every record it scans.
inline bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

}  // namespace tolvar
