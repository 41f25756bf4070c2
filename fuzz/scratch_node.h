#pragma once
// A scratch node directory for the fuzz targets, laid out by the support
// library as the tests' node directories are, inside a folder of its own that
// holds one more file beside it:
//
//   <outer>/node/CONFIG.DAT        log directory node/log/, data directory node/data/
//   <outer>/node/data/NETWORKS.DAT one network: node/net/, node 10
//   <outer>/node/data/Games.xtr
//   <outer>/node/net/              P1.NET, systems lists
//   <outer>/node/games/            game inbound files
//   <outer>/beside                 must never change
//
// The process works in <outer>/node/ (the program reads CONFIG.DAT and writes
// its work file in the current directory). The folder goes when the process
// exits normally; after a crash it stays for a look.

#include <string>
#include <string_view>

#include "support/node_dir.h"

namespace tolvar::fuzz {

class scratch_node : public testing::node_layout {
 public:
  scratch_node();
  ~scratch_node();
  scratch_node(const scratch_node&) = delete;
  scratch_node& operator=(const scratch_node&) = delete;

  // Empties the node directory's changing folders (log, net, games) and
  // writes the host's files anew.
  void reset();

  // A listing of everything under <outer> except node/: names, kinds, sizes,
  // modification times, and the bytes of the file beside the node.
  std::string outside_snapshot() const;

 private:
  explicit scratch_node(std::string outer);

  std::string outer_;
};

// Ends the process with a report when an invariant does not hold: libFuzzer
// keeps the input that led here as a crash.
[[noreturn]] void violated(std::string_view what, std::string_view detail = {});

}  // namespace tolvar::fuzz
