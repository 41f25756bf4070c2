#include "support/node_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frame/byte_order.h"

namespace tolvar::testing {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

void make_executable(const std::string& path, std::string_view script) {
  write_file(path, script);
  ::chmod(path.c_str(), 0755);
}

namespace {

void put_string_at(std::string& bytes, std::size_t offset, const std::string& value) {
  for (std::size_t i = 0; i < value.size() && offset + i < bytes.size(); ++i) {
    bytes[offset + i] = value[i];
  }
}

}  // namespace

std::string config_bytes(const std::string& log_dir, const std::string& data_dir,
                         std::uint16_t configured_node, std::size_t size) {
  std::string bytes(std::max<std::size_t>(size, 956), '\0');
  put_string_at(bytes, 123, log_dir);
  put_string_at(bytes, 204, data_dir);
  bytes[954] = static_cast<char>(configured_node & 0xff);
  bytes[955] = static_cast<char>(configured_node >> 8);
  bytes.resize(size);
  return bytes;
}

std::string networks_bytes(const std::vector<network_record>& networks) {
  std::string bytes;
  for (const network_record& network : networks) {
    std::string record(100, '\0');
    put_string_at(record, 0, "net");
    put_string_at(record, 17, network.directory);
    record[86] = static_cast<char>(network.node & 0xff);
    record[87] = static_cast<char>(network.node >> 8);
    bytes += record;
  }
  return bytes;
}

node_dir::node_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvar-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern + "/";
  for (const char* sub : {"log", "data", "net", "games"}) {
    std::filesystem::create_directory(root_ + sub);
  }
  write_config(log_dir(), data_dir(), 0);
  write_networks({{net_dir(), NODE}});
  write_registry("");
}

node_dir::~node_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void node_dir::write_config(const std::string& log_dir, const std::string& data_dir,
                            std::uint16_t configured_node) {
  write_file(root_ + "CONFIG.DAT", config_bytes(log_dir, data_dir, configured_node));
}

void node_dir::write_networks(const std::vector<network_record>& networks) {
  write_file(data_dir() + "NETWORKS.DAT", networks_bytes(networks));
}

void node_dir::write_registry(std::string_view text) { write_file(data_dir() + "Games.xtr", text); }

scoped_cwd::scoped_cwd(const std::string& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

scoped_cwd::~scoped_cwd() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace tolvar::testing
