/*
 * Turns data into length-prefixed records and back. Writing goes through format_record_into, which
 * format_record wraps with a fresh string. Reading walks from record to record by the stated
 * lengths, so CR LF inside data is never taken for a line end, and the first bad record ends the
 * walk with the earlier ones kept.
 */
#include "games/game_records.h"

#include <charconv>
#include <cstdint>

#include "frame/decimal.h"

namespace tolvar {
namespace {

game_records stopped(game_records read, std::size_t offset, std::string problem) {
  read.problem = std::move(problem);
  read.problem_offset = offset;
  return read;
}

}  // namespace

std::string format_record(std::string_view data) {
  std::string record;
  format_record_into(record, data);
  return record;
}

void format_record_into(std::string& record, std::string_view data) {
  // "-32768" and CR LF at the most.
  char length_line[8];
  // More than 32767 bytes would wrap: 40000 is written as "-25536", six characters, which
  // read_game_records rejects.
  char* end = std::to_chars(length_line, length_line + sizeof length_line,
                            static_cast<std::int16_t>(static_cast<std::uint16_t>(data.size())))
                  .ptr;
  *end++ = '\r';
  *end++ = '\n';
  // Overwrites the old contents before `data` is read, so `data` must not view into `record`.
  record.assign(length_line, static_cast<std::size_t>(end - length_line));
  record.append(data);
}

bool begins_like_game_records(std::string_view bytes) {
  std::size_t line_end = bytes.find("\r\n");
  // An empty length line fails here; whether the data follows is not checked.
  if (line_end == 0 || line_end == std::string_view::npos || line_end > RECORD_LENGTH_DIGITS) {
    return false;
  }
  std::optional<std::size_t> length = parse_decimal<std::size_t>(bytes.substr(0, line_end));
  return length && *length <= RECORD_MAX_LENGTH;
}

game_records read_game_records(std::string_view bytes) {
  game_records read;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t line_end = bytes.find("\r\n", at);
    if (line_end == std::string_view::npos) {
      return stopped(std::move(read), at, "length has no CR LF before the end of the file");
    }
    std::string_view digits = bytes.substr(at, line_end - at);
    std::optional<std::size_t> read_length = parse_decimal<std::size_t>(digits);
    if (digits.size() > RECORD_LENGTH_DIGITS || !read_length || *read_length > RECORD_MAX_LENGTH) {
      return stopped(
          std::move(read), at,
          "length is not a decimal number from 0 to " + std::to_string(RECORD_MAX_LENGTH));
    }
    std::size_t length = *read_length;
    std::size_t data_start = line_end + 2;
    // The CR LF was found, so data_start is at most bytes.size() and the subtraction cannot wrap.
    if (bytes.size() - data_start < length) {
      return stopped(std::move(read), at,
                     "data of " + std::to_string(length) + " bytes runs past the end of the file");
    }
    read.records.push_back({at, std::string(bytes.substr(data_start, length))});
    at = data_start + length;
    // Moves only past whole records: "3\r\nabc5\r\nxy" gives one record, then stops with `end` and
    // `problem_offset` both 6.
    read.end = at;
  }
  return read;
}

}  // namespace tolvar
