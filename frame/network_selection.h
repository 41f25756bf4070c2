#pragma once
// Network selection: the host's network table NETWORKS.DAT, in the data
// directory, is a sequence of 100-byte records, one per network, the net
// number being a record's index. Two fields of a record are used:
//
//   offset 17  NUL-terminated string  network directory (P1.NET, systems lists)
//   offset 86  u16 little-endian      this node's number in that network
//
// A configured node number in CONFIG.DAT overrides the table: this node then
// has that number in every network, and the data directory is every network's
// directory.

#include <cstddef>
#include <cstdint>
#include <string>

#include "packets/packet_format.h"

namespace tolvar {

inline constexpr const char* NETWORKS_FILE_NAME = "NETWORKS.DAT";
inline constexpr std::size_t NETWORK_RECORD_SIZE = 100;
inline constexpr std::size_t NETWORK_DIR_OFFSET = 17;
inline constexpr std::size_t NETWORK_NODE_OFFSET = 86;

// Stamps `header` with the current time (first, before any file is read),
// this node's number in the network `net_number` and from_user 0, and returns
// the network's directory. A net number past the last record selects the last
// one. Fatal: CONFIG.DAT missing ("NUC"), NETWORKS.DAT missing, without one
// whole record, or a negative net number ("NUN").
std::string select_network(net_header& header, std::int16_t net_number);

}  // namespace tolvar
