#pragma once
// The shapes every file that the program appends to must keep, whatever it
// was given: each check returns a description of the first flaw, or nothing
// when the file is whole.

#include <optional>
#include <string>
#include <string_view>

namespace tolvar::fuzz {

// A game inbound file: records of a decimal length, CR LF and exactly that
// many data bytes, the last one ending at the file's end.
std::optional<std::string> game_file_flaw(std::string_view bytes);

// P1.NET: whole packets with their node lists, the last one ending at the
// file's end.
std::optional<std::string> packet_file_flaw(std::string_view bytes);

// A systems list written by the program: lines of a signed decimal and CR LF.
std::optional<std::string> systems_list_flaw(std::string_view bytes);

}  // namespace tolvar::fuzz
