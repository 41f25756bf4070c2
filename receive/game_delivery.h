#pragma once
// Delivery to the game: received data reaches a game program through its game
// inbound file, to which each delivery appends one record:
//
//   length  the data's length as a signed 16-bit decimal ("%d"), "0" for none
//   CR LF
//   data    byte for byte, NUL bytes and line ends included
//
// The file is only ever appended to, never read or rewritten here. A record
// is appended whole or not at all, so the game never meets half a record.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

// The most a record can carry: its length is written as a signed 16-bit number.
inline constexpr std::size_t RECORD_MAX_LENGTH = 32767;

// The record's bytes: length, CR LF, data. `data` must be at most
// RECORD_MAX_LENGTH bytes.
std::string format_record(std::string_view data);

// Appends `data` as one record to the game inbound file `path`, creating the
// file when it is missing. Every failure is logged and echoed, and the run
// goes on: no path ("RCG"), data too long for a record ("RTL"), a file that
// cannot be opened ("RGD") or written ("RGW", the file left as it was).
void deliver_to_game(std::string_view data, const std::optional<std::string>& path);

}  // namespace tolvar
