#pragma once
// The host's two binary files as the tools write and read them: CONFIG.DAT
// and the network table NETWORKS.DAT, in the layouts that frame/host_config.h
// and frame/network_selection.h describe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvar::tools {

// The longest string each field can hold with its terminating NUL before the
// next field begins.
inline constexpr std::size_t CONFIG_LOG_DIR_MAX = 80;    // bytes 123 to 203
inline constexpr std::size_t CONFIG_DATA_DIR_MAX = 749;  // bytes 204 to 953
inline constexpr std::size_t NETWORK_DIR_MAX = 68;       // bytes 17 to 85 of a record

// A whole CONFIG.DAT of the size the program reads, or nothing when a
// directory does not fit its field.
std::optional<std::string> lay_out_config(const std::string& log_dir, const std::string& data_dir,
                                          std::uint16_t configured_node);

struct network_entry {
  std::string directory;
  std::uint16_t node = 0;
  // False when no NUL ends the directory before the node number: the program
  // then reads the node number's bytes, and what follows, as part of it.
  bool directory_ends_in_field = true;
};

// One 100-byte NETWORKS.DAT record, or nothing when the directory does not fit.
std::optional<std::string> lay_out_network_record(const network_entry& network);

// The whole records of a NETWORKS.DAT's bytes, in table order; bytes after
// the last whole record are not a record.
std::vector<network_entry> network_entries(const std::string& table);

}  // namespace tolvar::tools
