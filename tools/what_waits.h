#pragma once
// What waits at a node: the packets receive runs kept as undelivered and the
// damaged rests of inbound files, read through the core's own readers from
// the data directory and the node's net folders (frame/node_folder.h), and
// the packets in each network's P1.NET that the host has not taken yet. The
// files are read in pieces, a packet's headers at a time, so that a kept
// file of any size costs little memory; nothing is changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvar::tools {

// The packets of one game in one undelivered file or one P1.NET.
struct waiting_game {
  std::string file;  // the file's path
  std::string game;  // "<id>/<type>" as the packets name it
  std::size_t packets = 0;
  std::uint64_t bytes = 0;
  std::uint32_t oldest_sent = 0;  // the earliest sent_time among them
};

struct damaged_rest_file {
  std::string file;
  std::uint64_t bytes = 0;
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

struct what_waits {
  std::vector<waiting_game> games;         // kept as undelivered, oldest first
  std::vector<waiting_game> outbound;      // in a P1.NET, to go out, oldest first
  std::vector<damaged_rest_file> damaged;  // oldest first
  std::size_t unread_bytes = 0;            // bytes after damage in a packet file
  std::size_t games_not_listed = 0;        // games past the listing's bound, counted only
};

// The most games one listing names; past it they are counted.
inline constexpr std::size_t WAITING_GAMES_LISTED = 1000;

// What waits at the node in `node_dir` whose data directory is `data_dir`
// (each ending in '/'): in the data directory, its node folder, and the
// directory of each network its NETWORKS.DAT names (a relative one from
// `node_dir`, where the program runs).
what_waits read_what_waits(const std::string& node_dir, const std::string& data_dir);

}  // namespace tolvar::tools
