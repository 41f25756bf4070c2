#pragma once
// A node's files as tolvar-node reads them from outside its folder, through
// the core's readers, and what `tolvar-node show` tells of them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_config.h"
#include "frame/network_selection.h"
#include "games/game_registry.h"

namespace tolvar::tools {

struct shown_game {
  std::size_t line = 0;  // the line of its game ID, as an editor numbers it
  std::string id, type, flags, inbound;
};

class node_view {
 public:
  // `folder` ends in '/', or is empty for the current folder.
  explicit node_view(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  // A directory or path of the node's files as the program, run in the
  // node's folder, takes it.
  std::string resolved(const std::string& path) const;

  std::string config_path() const;
  // CONFIG.DAT's fields; a tool_failure when it cannot be read.
  host_config config() const;
  std::string networks_path() const;
  std::string registry_path() const;

  std::vector<network_record> networks() const;
  // The network directory the program uses for `net`, as written in the
  // node's files: the data directory when CONFIG.DAT configures a node
  // number, else the directory of the record the net number selects.
  std::optional<std::string> network_dir(std::int16_t net) const;

  std::vector<shown_game> games() const;

 private:
  std::string folder_;
};

// What REQ flags make of a join request, in words.
std::string flags_in_words(std::string_view flags);

// Every field the program reads, with its offset, and every record with
// what the program makes of it.
std::string show_text(const node_view& node);
// The same as one JSON object, whose values give the same files back through
// init, net add and game add.
std::string show_json(const node_view& node);

}  // namespace tolvar::tools
