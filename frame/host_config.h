#pragma once
// The host system's CONFIG.DAT, in the current directory. Only its first 5660
// bytes are read, and three fields of them are used:
//
//   offset 123  NUL-terminated string  log directory (where NETDAT0.LOG lies)
//   offset 204  NUL-terminated string  data directory (NETWORKS.DAT, Games.xtr)
//   offset 954  u16 little-endian      configured node number (0: use the table)
//
// For the program's own runs (config_dir, config_path), a file shorter than
// CONFIG_FIELDS_END, one that cannot be read, or none, ends the run with a
// message on the console. Read from outside (read_host_config), a shorter
// file reads as if the missing bytes were zero. A string with no NUL inside
// the bytes read ends where they end. The program's own CONFIG.DAT is read
// again whenever it may have changed (frame/file_cache.h), so the host may
// change it at any moment; one read from outside is read at every call.
// Every other byte of the file belongs to the host.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

inline constexpr const char* CONFIG_FILE_NAME = "CONFIG.DAT";
inline constexpr std::size_t CONFIG_READ_SIZE = 5660;
inline constexpr std::size_t CONFIG_LOG_DIR_OFFSET = 123;
inline constexpr std::size_t CONFIG_DATA_DIR_OFFSET = 204;
inline constexpr std::size_t CONFIG_NODE_OFFSET = 954;
// The end of the last field: a shorter file does not hold all three.
inline constexpr std::size_t CONFIG_FIELDS_END = CONFIG_NODE_OFFSET + 2;
// The longest directory each string field holds with its NUL before the next
// field begins.
inline constexpr std::size_t CONFIG_LOG_DIR_MAX =
    CONFIG_DATA_DIR_OFFSET - CONFIG_LOG_DIR_OFFSET - 1;
inline constexpr std::size_t CONFIG_DATA_DIR_MAX = CONFIG_NODE_OFFSET - CONFIG_DATA_DIR_OFFSET - 1;

struct host_config {
  std::string log_dir;
  std::string data_dir;
  std::uint16_t configured_node = 0;
};

// The three fields of CONFIG.DAT's bytes, read as the program reads them.
host_config parse_host_config(std::string_view bytes);

// Reads CONFIG.DAT, or gives nothing when it cannot be opened or read (it is
// opened for reading only: the program never writes it).
std::optional<host_config> read_host_config();

// "" when CONFIG.DAT holds all three fields; otherwise what it lacks, as the
// reason of a failure that its missing fields caused ("CONFIG.DAT holds 57
// bytes, 956 expected, so its directories read as empty").
std::string config_shortfall();

// The same for the CONFIG.DAT at `path`: the tools beside the program look at
// a node's files from outside its folder.
std::optional<host_config> read_host_config(const std::string& path);

// CONFIG.DAT's bytes with the three fields of `config` written over `base`
// (an existing file's bytes; zeros where it has none), at least
// CONFIG_READ_SIZE long. Each directory is written with its NUL; every other
// byte of `base` is kept. Nothing when a directory is longer than its field
// holds (CONFIG_LOG_DIR_MAX, CONFIG_DATA_DIR_MAX).
std::optional<std::string> lay_out_config(const host_config& config, std::string_view base = {});

// What a run shows on the console when CONFIG.DAT holds fewer than
// CONFIG_FIELDS_END bytes, or cannot be read; each with its CR LF.
std::string config_short_text(std::size_t size);
std::string config_unreadable_text(std::string_view reason);

enum class config_directory { log, data };

// The log or the data directory. A missing CONFIG.DAT ends the run with the
// text of "NUC" on the console, without its code; one that cannot be read,
// or is shorter than CONFIG_FIELDS_END, with config_unreadable_text or
// config_short_text. None is logged, since the log's place comes from it.
std::string config_dir(config_directory which);

// config_dir(which) + file_name, built straight from CONFIG.DAT's bytes: the
// path of the log, looked up for every message, and of the registry, for
// every lookup.
std::string config_path(config_directory which, std::string_view file_name);
// The same laid out in `path`, whose memory is reused: for the paths made
// for every packet, which then cost no allocation.
const std::string& config_path(config_directory which, std::string_view file_name,
                               std::string& path);

}  // namespace tolvar
