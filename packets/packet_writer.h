#pragma once
// Appends packets to a packet file, in practice a network's P1.NET, from
// which the host collects them. The whole packet is laid out in memory and
// appended in one write; a write that fails or falls short is cut back, so
// the file only ever holds whole packets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/append.h"
#include "packets/packet_format.h"

namespace tolvar {

inline constexpr const char* PACKET_FILE_NAME = "P1.NET";

// Appends one packet to the file at `path`, creating it when it is missing.
// The node list is written when header.list_count is not 0; body_length - 20
// bytes of `text` follow the game header. The text is taken over and released
// here. A file that cannot be opened ends the run with "GBF"; a write that
// fails ends it with "GWF", the file cut back to its former length.
// `before` is told, under the file's lock, where the packet goes.
void append_packet(const net_header& header, const game_header& game,
                   const std::vector<std::uint16_t>& node_list, const std::string& path,
                   std::optional<std::string> text, const before_append& before = {});

// Appends a packet whose body is the game header alone (a join request or a
// reply) to the P1.NET in `network_dir`. The copy of the network header gets
// body_length 20 and list_count 0, since such a packet carries no node list.
void append_short_packet(game_header game, net_header header, const std::string& network_dir,
                         const before_append& before = {});

}  // namespace tolvar
