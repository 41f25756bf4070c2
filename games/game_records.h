#pragma once
// A game inbound file: the records that receive runs append for a game
// program to read, one after another with nothing between them:
//
//   length  the data's length as a signed 16-bit decimal ("%d"), "0" for none
//   CR LF
//   data    byte for byte, NUL bytes and line ends included
//
// Records are only ever appended, each whole, so a reader never meets half of
// one that a finished append wrote.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar {

// The most a record can carry: its length is written as a signed 16-bit
// number.
inline constexpr std::size_t RECORD_MAX_LENGTH = 32767;
// The longest length line: "32767" before its CR LF.
inline constexpr std::size_t RECORD_LENGTH_DIGITS = 5;

// The record's bytes: length, CR LF, data. `data` must be at most
// RECORD_MAX_LENGTH bytes.
std::string format_record(std::string_view data);
// The same laid out in `record`, whose memory is reused.
void format_record_into(std::string& record, std::string_view data);

struct game_record {
  std::size_t offset = 0;  // where its length begins
  std::string data;
};

struct game_records {
  std::vector<game_record> records;  // every whole record before any problem
  // Empty when the bytes were read to their end; otherwise what stopped the
  // reading, found at `problem_offset`.
  std::string problem;
  std::size_t problem_offset = 0;
  // Where the whole records end: the end of the bytes when there is no
  // problem.
  std::size_t end = 0;
};

// Whether `bytes` begin as a game inbound file does: a decimal length of at
// most RECORD_LENGTH_DIGITS digits, no more than RECORD_MAX_LENGTH, then CR LF.
bool begins_like_game_records(std::string_view bytes);

// Reads records from the start of `bytes` as a game program reads them.
game_records read_game_records(std::string_view bytes);

}  // namespace tolvar
