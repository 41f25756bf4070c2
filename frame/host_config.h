#pragma once
// The host system's CONFIG.DAT, in the current directory. Only its first 5660
// bytes are read, and three fields of them are used:
//
//   offset 123  NUL-terminated string  log directory (where NETDAT0.LOG lies)
//   offset 204  NUL-terminated string  data directory (NETWORKS.DAT, Games.xtr)
//   offset 954  u16 little-endian      configured node number (0: use the table)
//
// A file shorter than that reads as if the missing bytes were zero. A string
// with no NUL inside the bytes read ends where they end. Nothing is cached:
// every caller reads the file anew, so the host may change it at any moment.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvar {

inline constexpr const char* CONFIG_FILE_NAME = "CONFIG.DAT";
inline constexpr std::size_t CONFIG_READ_SIZE = 5660;
inline constexpr std::size_t CONFIG_LOG_DIR_OFFSET = 123;
inline constexpr std::size_t CONFIG_DATA_DIR_OFFSET = 204;
inline constexpr std::size_t CONFIG_NODE_OFFSET = 954;

struct host_config {
  std::string log_dir;
  std::string data_dir;
  std::uint16_t configured_node = 0;
};

// Reads CONFIG.DAT, or gives nothing when it cannot be opened (for reading
// and writing, as the host's own programs open it).
std::optional<host_config> read_host_config();

// The same for the CONFIG.DAT at `path`: the tools beside the program look at
// a node's files from outside its folder.
std::optional<host_config> read_host_config(const std::string& path);

// The log directory for the letter 'G' or 'g', the data directory for any
// other letter. A missing CONFIG.DAT ends the run with "CONFIG.DAT not found."
// on the console; it is not logged, since the log's place comes from it.
std::string config_dir(char letter);

}  // namespace tolvar
