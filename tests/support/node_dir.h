#pragma once
// Node directories laid out as the host lays one out, their files written by
// the core's own writers:
//
//   <root>/CONFIG.DAT       log directory <root>/log/, data directory <root>/data/
//   <root>/log/             NETDAT0.LOG
//   <root>/data/            NETWORKS.DAT (one network "net": <root>/net/, node 10), Games.xtr
//   <root>/net/             P1.NET, systems lists
//   <root>/games/           game inbound files
//
// The program runs with <root> as its current directory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_config.h"
#include "frame/network_selection.h"
#include "support/files.h"

namespace tolvar::testing {

// CONFIG.DAT's bytes with the three fields set, cut to (or padded with zeros
// to) `size` bytes.
std::string config_bytes(const std::string& log_dir, const std::string& data_dir,
                         std::uint16_t configured_node, std::size_t size = CONFIG_READ_SIZE);

// NETWORKS.DAT's bytes: one record per network, in order.
std::string networks_bytes(const std::vector<network_record>& networks);

// The files of a node whose folder is `root` (an absolute path ending in
// '/'). It owns nothing: the folder is the caller's.
class node_layout {
 public:
  explicit node_layout(std::string root) : root_(std::move(root)) {}

  static constexpr std::uint16_t NODE = 10;

  // Absolute paths, each directory ending in '/'.
  const std::string& root() const { return root_; }
  std::string log_dir() const { return root_ + "log/"; }
  std::string data_dir() const { return root_ + "data/"; }
  std::string net_dir() const { return root_ + "net/"; }
  std::string games_dir() const { return root_ + "games/"; }
  std::string path(std::string_view relative) const { return root_ + std::string(relative); }
  std::string log_path() const;
  std::string networks_path() const;  // NETWORKS.DAT
  std::string registry_path() const;  // Games.xtr
  // The network's own folder in the data directory, where receive runs keep
  // their journal, progress and kept packets.
  std::string network_folder(std::int16_t net_number = 0) const;
  // The undelivered file of `net_number` in it.
  std::string undelivered_path(std::int16_t net_number = 0) const;

  // Removes the node's own folder: every receive run's journal, progress and
  // kept packet goes, as on a node that never received anything, so that a
  // test can hand the same bytes again as if for the first time.
  void forget_what_was_received() const;

  std::string log() const;
  std::string packets() const;  // network 0's P1.NET
  std::string packets_path() const;

  // Makes the four folders, then writes CONFIG.DAT (no configured node) and
  // NETWORKS.DAT (network 0 in net/, this node NODE).
  void lay_out() const;
  void write_host_files() const;

  void write_config(const std::string& log_dir, const std::string& data_dir,
                    std::uint16_t configured_node) const;
  void write_networks(const std::vector<network_record>& networks) const;
  void write_registry(std::string_view text) const;

 private:
  std::string root_;
};

// Whether a receive run left its progress in network 0's own folder of
// `node`: a run that was stopped part-way.
bool holds_progress(const node_layout& node);

// A node directory in a fresh temporary folder, with an empty registry. The
// folder and everything in it are removed when the fixture goes.
class node_dir : public node_layout {
 public:
  node_dir();
  ~node_dir();
  node_dir(const node_dir&) = delete;
  node_dir& operator=(const node_dir&) = delete;
};

// Changes the current directory for its lifetime (in-process tests that read
// CONFIG.DAT from the current directory).
class scoped_cwd {
 public:
  explicit scoped_cwd(const std::string& dir);
  ~scoped_cwd();
  scoped_cwd(const scoped_cwd&) = delete;
  scoped_cwd& operator=(const scoped_cwd&) = delete;

 private:
  std::string previous_;
};

}  // namespace tolvar::testing
