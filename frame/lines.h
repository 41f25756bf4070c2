#pragma once
// Lines of the host's text files. A line is the run of bytes up to a CR; the
// byte after the CR is taken to be its LF and skipped unread. Readers loop
// from index 0 until the returned index reaches the end of the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvar {

inline constexpr std::uint16_t LINE_AS_READ = 0;
inline constexpr std::uint16_t LINE_UPPER_CASE = 1;

// Puts the line that begins at `start` into `line` (without its CR LF; the
// copy stops early at a NUL byte) and returns the index where the next line
// begins. With `upper_case` exactly LINE_UPPER_CASE the line is upper-cased.
// The scan never passes the end of `text`: a last line without CR LF is
// delivered whole, and then, as after a CR that ends the text, the returned
// index is `text.size()`.
std::size_t next_line(std::string_view text, std::string& line, std::size_t start,
                      std::uint16_t upper_case);

// Upper-cases the ASCII letters a to z in place; every other byte stays.
void upcase(std::string& text);
void upcase(char* text);

}  // namespace tolvar
