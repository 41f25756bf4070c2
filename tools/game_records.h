#pragma once
// The records of a game inbound file, as a game program reads them: the
// data's length in decimal digits, CR LF, then that many bytes of data, one
// record after another with nothing between them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar::tools {

// The length of a record is written as a signed 16-bit decimal, so no record
// can carry more.
inline constexpr std::size_t GAME_RECORD_MAX_DATA = 32767;

struct game_record {
  std::size_t offset = 0;  // where its length begins
  std::string data;
};

struct game_records {
  std::vector<game_record> records;  // every whole record before any problem
  // Empty when the file was read to its end; otherwise what stopped the
  // reading, found at `problem_offset`.
  std::string problem;
  std::size_t problem_offset = 0;
};

game_records read_game_records(std::string_view bytes);

}  // namespace tolvar::tools
