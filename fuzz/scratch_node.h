#pragma once
// A scratch node directory for the fuzz targets, laid out as the host lays one
// out, inside a folder of its own that holds one more file beside it:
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

namespace tolvar::fuzz {

class scratch_node {
 public:
  scratch_node();
  ~scratch_node();
  scratch_node(const scratch_node&) = delete;
  scratch_node& operator=(const scratch_node&) = delete;

  static constexpr unsigned NODE = 10;

  // Absolute paths; directories end in '/'.
  const std::string& root() const { return root_; }
  std::string path(std::string_view relative) const { return root_ + std::string(relative); }
  std::string log_path() const { return path("log/NETDAT0.LOG"); }

  // Empties the node directory's changing folders (log, net, games) and
  // writes the host's files anew.
  void reset();

  // A listing of everything under <outer> except node/: names, kinds, sizes,
  // modification times, and the bytes of the file beside the node.
  std::string outside_snapshot() const;

 private:
  std::string outer_;
  std::string root_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
void make_executable(const std::string& path, std::string_view script);
bool file_exists(const std::string& path);
void remove_tree(const std::string& path);
void empty_directory(const std::string& path);

// Ends the process with a report when an invariant does not hold: libFuzzer
// keeps the input that led here as a crash.
[[noreturn]] void violated(std::string_view what, std::string_view detail = {});

}  // namespace tolvar::fuzz
