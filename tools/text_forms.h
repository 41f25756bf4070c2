#pragma once
// How the tools show bytes that may hold anything: escaped previews for
// people, JSON strings for scripts, and dates for `sent_time`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvar::tools {

inline constexpr std::size_t PREVIEW_LENGTH = 40;

// At most `limit` bytes of `bytes` with C-style escapes (\r, \n, \t, \\, \",
// \xHH for every other byte outside printable ASCII), and "..." after them
// when the bytes go on.
std::string escaped_preview(std::string_view bytes, std::size_t limit = PREVIEW_LENGTH);

// `bytes` as a quoted JSON string in UTF-8, the one JSON writer of the tools.
// Valid UTF-8 is written as it is (quote, backslash and control characters
// escaped); every byte that is not part of valid UTF-8 is written as the lone
// surrogate \udcXX of byte XX, so that a decoder that maps those back
// (Python's "surrogateescape") gets the exact bytes again.
std::string json_string(std::string_view bytes);

// Each line of a program's output (LF or CR LF ended) after `margin`, LF
// ended; an empty line gets the margin without its trailing blanks.
std::string indented_lines(std::string_view text, std::string_view margin);

// What a request code means, in words: "join request", "reply: accepted",
// "reply: refused", "reply: listed already", or "game data" for every other
// code.
const char* request_meaning(std::uint16_t request);

// "1 packet", "3 packets": a count and its word, the word plural unless the
// count is 1.
std::string counted(std::size_t count, const std::string& word);

// "2023-11-14 22:13:20 UTC" for seconds since 1970-01-01 00:00:00 UTC.
std::string utc_date(std::uint32_t seconds);

}  // namespace tolvar::tools
