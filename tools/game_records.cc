/*
 * Splits a file's bytes into length-prefixed records, stopping at the first that does not fit and
 * keeping those before it.
 */
#include "tools/game_records.h"

namespace tolvar::tools {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

game_records stopped(game_records read, std::size_t offset, std::string problem) {
  read.problem = std::move(problem);
  read.problem_offset = offset;
  return read;
}

}  // namespace

game_records read_game_records(std::string_view bytes) {
  game_records read;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t line_end = bytes.find("\r\n", at);
    if (line_end == std::string_view::npos) {
      return stopped(std::move(read), at, "length has no CR LF before the end of the file");
    }
    std::string_view digits = bytes.substr(at, line_end - at);
    // At most five digits keeps stoul within range, and the check below skips it for empty or
    // non-digit text, on which it could throw. "00012" passes as 12; "32768" is refused.
    bool all_digits = !digits.empty() && digits.size() <= 5;
    for (char c : digits) all_digits = all_digits && is_digit(c);
    if (!all_digits || std::stoul(std::string(digits)) > GAME_RECORD_MAX_DATA) {
      return stopped(std::move(read), at, "length is not a decimal number from 0 to 32767");
    }
    std::size_t length = std::stoul(std::string(digits));
    std::size_t data_start = line_end + 2;
    // The CR LF was found within the bytes, so data_start is at most their size and the
    // subtraction cannot wrap.
    if (bytes.size() - data_start < length) {
      return stopped(std::move(read), at,
                     "data of " + std::to_string(length) + " bytes runs past the end of the file");
    }
    read.records.push_back({at, std::string(bytes.substr(data_start, length))});
    at = data_start + length;
  }
  return read;
}

}  // namespace tolvar::tools
