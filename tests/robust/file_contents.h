#pragma once
// Building inbound packets, and taking apart the files that runs append to,
// for tests that must state exactly what a file holds after a fault.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packets/packet_format.h"

namespace tolvar::testing {

// One inbound packet (no node list) from `from_node` to node 10.
std::string inbound_packet(std::string_view id, std::string_view type, std::uint16_t request,
                           std::uint16_t key, std::string_view text, std::uint16_t from_node = 5);

// The packets of a P1.NET, or nothing when it is not whole packets from its
// start to its end.
std::optional<std::vector<packet>> packets_of(std::string_view bytes);

// The data of each record of a game inbound file, or nothing when the file
// is not whole records from its start to its end.
std::optional<std::vector<std::string>> records_of(std::string_view bytes);

// A game inbound file record: the length, CR LF, the data.
std::string record(std::string_view data);

}  // namespace tolvar::testing
