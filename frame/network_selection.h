#pragma once
// Network selection: the host's network table NETWORKS.DAT, in the data
// directory, is a sequence of 100-byte records, one per network, the net
// number being a record's index. Two fields of a record are used, and the
// tools show a third:
//
//   offset 0   NUL-terminated string  the network's name (the host's; not read by the program)
//   offset 17  NUL-terminated string  network directory (P1.NET, systems lists)
//   offset 86  u16 little-endian      this node's number in that network
//
// A configured node number in CONFIG.DAT overrides the table: this node then
// has that number in every network, and the data directory is every network's
// directory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_config.h"

namespace tolvar {

inline constexpr const char* NETWORKS_FILE_NAME = "NETWORKS.DAT";
inline constexpr std::size_t NETWORK_RECORD_SIZE = 100;
inline constexpr std::size_t NETWORK_NAME_OFFSET = 0;
inline constexpr std::size_t NETWORK_DIR_OFFSET = 17;
inline constexpr std::size_t NETWORK_NODE_OFFSET = 86;
// The longest name and directory that end with their NUL before the next
// field begins.
inline constexpr std::size_t NETWORK_NAME_MAX = NETWORK_DIR_OFFSET - NETWORK_NAME_OFFSET - 1;
inline constexpr std::size_t NETWORK_DIR_MAX = NETWORK_NODE_OFFSET - NETWORK_DIR_OFFSET - 1;

struct network_record {
  std::string name;
  // As the program reads it: up to a NUL anywhere in the rest of the record.
  std::string directory;
  std::uint16_t node = 0;
};

// Whether the directory ends before the node number's bytes; when it does
// not, the program reads those bytes, and what follows, as part of it.
bool directory_ends_in_field(const network_record& record);

// One record read from its 100 bytes.
network_record parse_network_record(std::string_view record);

// The whole records of a NETWORKS.DAT's bytes, in table order; bytes after the
// last whole record are not a record.
std::vector<network_record> network_records(std::string_view table);

// One 100-byte record, or nothing when the name or the directory does not fit
// its field.
std::optional<std::string> lay_out_network_record(const network_record& record);

// The index of the record that `net_number` selects in a table of
// `record_count` whole records: its own, or the last one for a net number
// past the last record. Nothing for an empty table or a negative number.
std::optional<std::size_t> selected_record_index(std::size_t record_count, std::int16_t net_number);

// What a selection gave: the network's directory, this node's number in it,
// and the time it was made (taken first, before any file is read).
struct selected_network {
  std::string directory;
  std::uint16_t this_node = 0;
  std::uint32_t selected_at = 0;
};

// What select_network selects, from the bytes of NETWORKS.DAT (`table`) and
// the host configuration already read, with nothing logged and no time
// taken: for the programs that look at a node from outside. Nothing where
// select_network would end the run with "NUN".
std::optional<selected_network> select_network_in(const host_config& config, std::string_view table,
                                                  std::int16_t net_number);

// Selects the network `net_number`. A net number past the last record selects
// the last one. The record is read again only when CONFIG.DAT or the table
// may have changed (frame/file_cache.h). Fatal: CONFIG.DAT missing ("NUC"), NETWORKS.DAT missing,
// without one whole record, or a negative net number ("NUN").
selected_network select_network(std::int16_t net_number);

}  // namespace tolvar
