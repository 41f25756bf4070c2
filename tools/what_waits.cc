/*
 * Sums up the packets waiting in a node's files, by game, and lists its damaged remainders,
 * opening packet files for reading only. read_what_waits goes through the regular files of the
 * data and network folders, where kept_file_of decides by name which reader gets each;
 * read_outbound then follows the directories in the networks file. They all add to one what_waits,
 * which is sorted once everything has been read.
 */
#include "tools/what_waits.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "frame/files.h"
#include "frame/network_selection.h"
#include "frame/node_folder.h"
#include "frame/paths.h"
#include "frame/remote_text.h"
#include "frame/whole_file.h"
#include "packets/packet_format.h"
#include "packets/packet_writer.h"
#include "receive/undelivered.h"
#include "tools/file_access.h"

namespace tolvar::tools {
namespace {

// The data directory, then each network's folder in the node's own folder.
std::vector<std::string> folders_to_look_in(const std::string& data_dir) {
  // Callers join file names straight onto these entries, so data_dir must already end in its
  // separator; the network folders are given theirs below.
  std::vector<std::string> folders = {data_dir};
  std::string own = node_folder(data_dir);
  for (const std::string& name : network_folder_names(data_dir)) {
    folders.push_back(own + name + separator_for(own));
  }
  return folders;
}

// The packets of the file by game, read a packet's headers at a time; the
// rest of the file from a damaged packet on is counted as unread.
void read_packets(const std::string& path, packet_layout layout, std::vector<waiting_game>& into,
                  what_waits& waits) {
  unique_fd file = open_file(path, open_flags::read_only);
  std::optional<std::uint64_t> length = file.valid() ? file_length(file.get()) : std::nullopt;
  // A file that cannot be opened or measured adds nothing, not even unread bytes.
  if (!length) return;
  std::uint64_t size = *length;
  std::map<std::string, waiting_game> by_game;
  std::uint64_t offset = 0;
  while (offset < size) {
    net_header net = get_net_header(read_at(file.get(), offset, NET_HEADER_SIZE));
    // The extent is worked out against the bytes left in the file. The loop moves on by
    // extent.end, so it relies on that being above 0 for an undamaged packet.
    packet_extent extent = packet_extent_of(net, size - offset, layout);
    if (extent.damage != packet_damage::none) break;
    std::string game_bytes = read_at(file.get(), offset + extent.game_header_at, GAME_HEADER_SIZE);
    // On a short read `offset` still stands at the packet's start, so the whole packet is counted
    // as unread.
    if (game_bytes.size() < GAME_HEADER_SIZE) break;
    game_header game = get_game_header(game_bytes);
    // The sender's bytes, shown as the program shows them.
    std::string name =
        shown_remote(field_string(game.game_id)) + "/" + shown_remote(field_string(game.game_type));
    // by_game belongs to this one file: a game waiting in two files gets two entries, and the
    // limit on listed games applies to each file separately.
    auto found = by_game.find(name);
    if (found == by_game.end()) {
      if (by_game.size() >= WAITING_GAMES_LISTED) {
        ++waits.games_not_listed;
        // The offset moves on even for a game that is not listed, so that later packets of listed
        // games are still counted.
        offset += extent.end;
        continue;
      }
      // Starts with this packet's own time; a start of 0 would win every std::min below.
      found = by_game.emplace(name, waiting_game{path, name, 0, 0, net.sent_time}).first;
    }
    waiting_game& counted = found->second;
    ++counted.packets;
    counted.bytes += extent.end;
    counted.oldest_sent = std::min(counted.oldest_sent, net.sent_time);
    offset += extent.end;
  }
  // With 1000 bytes and damage at 900, 100 are added; a file read to its end adds 0. The std::min
  // keeps the unsigned subtraction from wrapping should `offset` pass `size`.
  waits.unread_bytes += static_cast<std::size_t>(size - std::min(offset, size));
  for (auto& [name, game] : by_game) into.push_back(std::move(game));
}

void read_outbound(const std::string& node_dir, const std::string& data_dir, what_waits& waits) {
  std::optional<std::string> table = read_file_bytes(data_dir + NETWORKS_FILE_NAME);
  // Without a readable networks file there is no outbound directory to follow, and waits.outbound
  // stays empty.
  if (!table) return;
  std::vector<std::string> seen;
  for (const network_record& network : network_records(*table)) {
    if (network.directory.empty()) continue;
    std::string directory = path_from_folder(node_dir, network.directory);
    std::string path = directory + PACKET_FILE_NAME;
    // Networks may share a directory; its P1.NET counts once.
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    seen.push_back(path);
    read_packets(path, packet_layout::outbound, waits.outbound, waits);
  }
}

void oldest_first(std::vector<waiting_game>& games) {
  // Equal times are ordered by game name; entries equal in both keep the order in which their
  // files were read.
  std::stable_sort(games.begin(), games.end(), [](const waiting_game& a, const waiting_game& b) {
    return std::tie(a.oldest_sent, a.game) < std::tie(b.oldest_sent, b.game);
  });
}

// Only the file's length and time are recorded, the milliseconds cut to whole seconds: 1999
// becomes 1. A file that is gone by now is left out.
void read_damaged(const std::string& path, what_waits& waits) {
  std::optional<file_identity> found = identity_at(path);
  if (!found) return;
  waits.damaged.push_back(
      {path, found->length, static_cast<std::int64_t>(found->modified_ms / 1000)});
}

}  // namespace

what_waits read_what_waits(const std::string& node_dir, const std::string& data_dir) {
  what_waits waits;
  for (const std::string& folder : folders_to_look_in(data_dir)) {
    for (const std::string& name : regular_files_in(folder)) {
      switch (kept_file_of(name)) {
        case kept_file::undelivered:
          read_packets(folder + name, packet_layout::inbound, waits.games, waits);
          break;
        case kept_file::damaged_rest:
          read_damaged(folder + name, waits);
          break;
        case kept_file::none:
          break;
      }
    }
  }
  read_outbound(node_dir, data_dir, waits);
  oldest_first(waits.games);
  oldest_first(waits.outbound);
  // Oldest first here too, with the path deciding between files modified in the same second.
  std::stable_sort(waits.damaged.begin(), waits.damaged.end(),
                   [](const damaged_rest_file& a, const damaged_rest_file& b) {
                     return std::tie(a.modified, a.file) < std::tie(b.modified, b.file);
                   });
  return waits;
}

}  // namespace tolvar::tools
