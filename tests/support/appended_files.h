#pragma once
// The files that runs append to, read back by the core's own readers, for
// tests and fuzz checks that must state exactly what a file holds after a
// fault. A file is whole when it is entries as the program writes them, from
// its first byte to its last.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packets/packet_format.h"

namespace tolvar::testing {

// P1.NET: whole packets with their node lists. The first flaw, with its
// offset, or nothing when the file is whole.
std::optional<std::string> packet_file_flaw(std::string_view bytes);

// A game inbound file: records as the program lays them out.
std::optional<std::string> game_file_flaw(std::string_view bytes);

// A systems list: lines as the program writes them, a decimal and CR LF
// each.
std::optional<std::string> systems_list_flaw(std::string_view bytes);

// The packets of a P1.NET, or nothing when it is not whole.
std::optional<std::vector<packet>> packets_of(std::string_view bytes);

// The data of each record of a game inbound file, or nothing when it is not
// whole.
std::optional<std::vector<std::string>> records_of(std::string_view bytes);

}  // namespace tolvar::testing
