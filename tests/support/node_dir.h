#pragma once
// A node directory in a fresh temporary folder, laid out as the host lays one
// out:
//
//   <root>/CONFIG.DAT       log directory <root>/log/, data directory <root>/data/
//   <root>/log/             NETDAT0.LOG
//   <root>/data/            NETWORKS.DAT (one network: <root>/net/, node 10), Games.xtr
//   <root>/net/             P1.NET, systems lists
//   <root>/games/           game inbound files
//
// The program runs with <root> as its current directory. The folder and
// everything in it are removed when the fixture goes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar::testing {

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
bool file_exists(const std::string& path);
void make_executable(const std::string& path, std::string_view script);

// CONFIG.DAT bytes: `size` bytes (5660 by default), the three fields set.
std::string config_bytes(const std::string& log_dir, const std::string& data_dir,
                         std::uint16_t configured_node, std::size_t size = 5660);

struct network_record {
  std::string directory;
  std::uint16_t node = 0;
};
// NETWORKS.DAT bytes: one 100-byte record per network.
std::string networks_bytes(const std::vector<network_record>& networks);

class node_dir {
 public:
  node_dir();
  ~node_dir();
  node_dir(const node_dir&) = delete;
  node_dir& operator=(const node_dir&) = delete;

  static constexpr std::uint16_t NODE = 10;

  // Absolute paths, each directory ending in '/'.
  const std::string& root() const { return root_; }
  std::string log_dir() const { return root_ + "log/"; }
  std::string data_dir() const { return root_ + "data/"; }
  std::string net_dir() const { return root_ + "net/"; }
  std::string games_dir() const { return root_ + "games/"; }
  std::string path(std::string_view relative) const { return root_ + std::string(relative); }

  std::string log() const { return read_file(log_dir() + "NETDAT0.LOG"); }
  std::string packets() const { return read_file(net_dir() + "P1.NET"); }

  void write_config(const std::string& log_dir, const std::string& data_dir,
                    std::uint16_t configured_node);
  void write_networks(const std::vector<network_record>& networks);
  void write_registry(std::string_view text);

 private:
  std::string root_;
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
