/*
 * Builds on disk the folder tree a test node runs in, and reads back what runs left there. Every
 * path is worked out from the root on each call, so a node_layout holds no state but that string
 * and reads see the files as they are now. node_dir makes a fresh root, calls lay_out, which
 * creates the folders before writing the host's files into them, and then adds the registry.
 */
#include "support/node_dir.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "frame/event_log.h"
#include "frame/node_folder.h"
#include "games/game_registry.h"
#include "packets/packet_writer.h"
#include "receive/receive_progress.h"
#include "receive/undelivered.h"
#include "support/files.h"
#include "support/platform.h"

namespace tolvar::testing {

std::string config_bytes(const std::string& log_dir, const std::string& data_dir,
                         std::uint16_t configured_node, std::size_t size) {
  // The fields go over a base of `size` zero bytes. No result means that they could not be laid
  // out, and the test stops here rather than running on a broken file.
  std::optional<std::string> bytes =
      lay_out_config({log_dir, data_dir, configured_node}, std::string(size, '\0'));
  if (!bytes) throw std::runtime_error("a directory too long for CONFIG.DAT");
  bytes->resize(size);
  return *bytes;
}

std::string networks_bytes(const std::vector<network_record>& networks) {
  std::string bytes;
  for (const network_record& network : networks) {
    // One record that cannot be laid out throws for the whole list, so no shortened list is
    // returned.
    std::optional<std::string> record = lay_out_network_record(network);
    if (!record) throw std::runtime_error("a name or directory too long for NETWORKS.DAT");
    bytes += *record;
  }
  return bytes;
}

std::string node_layout::log_path() const { return log_dir() + LOG_FILE_NAME; }

std::string node_layout::networks_path() const { return data_dir() + NETWORKS_FILE_NAME; }

std::string node_layout::registry_path() const { return data_dir() + REGISTRY_FILE_NAME; }

std::string node_layout::network_folder(std::int16_t net_number) const {
  // The tolvar:: is needed: inside the class the bare name finds this one-argument member, which
  // hides the free function.
  return tolvar::network_folder(data_dir(), net_number);
}

std::string node_layout::undelivered_path(std::int16_t net_number) const {
  return network_folder(net_number) + undelivered_file_name(net_number);
}

void node_layout::forget_what_was_received() const {
  // A folder that is not there is no error, so this may be called before any receive run. A failed
  // removal throws, since leftovers would spoil the next run.
  std::filesystem::remove_all(node_folder(data_dir()));
}

std::string node_layout::log() const { return read_file(log_path()); }

std::string node_layout::packets() const { return read_file(packets_path()); }

std::string node_layout::packets_path() const { return net_dir() + PACKET_FILE_NAME; }

void node_layout::lay_out() const {
  // Folders that already exist are accepted, so a node can be laid out again.
  for (const std::string& dir : {log_dir(), data_dir(), net_dir(), games_dir()}) {
    std::filesystem::create_directories(dir);
  }
  write_host_files();
}

void node_layout::write_host_files() const {
  write_config(log_dir(), data_dir(), 0);
  write_networks({{"net", net_dir(), NODE}});
}

void node_layout::write_config(const std::string& log_dir, const std::string& data_dir,
                               std::uint16_t configured_node) const {
  write_file(path(CONFIG_FILE_NAME), config_bytes(log_dir, data_dir, configured_node));
}

void node_layout::write_networks(const std::vector<network_record>& networks) const {
  write_file(networks_path(), networks_bytes(networks));
}

void node_layout::write_registry(std::string_view text) const { write_file(registry_path(), text); }

bool holds_progress(const node_layout& node) {
  std::error_code missing;
  // With the error code given, a folder that cannot be opened yields an empty range, and the
  // answer is false.
  for (const auto& entry : std::filesystem::directory_iterator(node.network_folder(), missing)) {
    // rfind from position 0 can match only at the start of the name, which makes this a prefix
    // test.
    if (entry.path().filename().string().rfind(PROGRESS_FILE_PREFIX, 0) == 0) return true;
  }
  return false;
}

node_dir::node_dir() : node_layout(fresh_temporary_folder("tolvar-test-")) {
  lay_out();
  // lay_out writes no registry, and this must follow it because the file goes into data/.
  write_registry("");
}

node_dir::~node_dir() {
  // The log this process kept open in the folder would keep its name there
  // on Windows.
  close_kept_log();
  // The error code keeps a failed removal from throwing out of the destructor, which would end the
  // whole test program.
  std::error_code ignored;
  std::filesystem::remove_all(root(), ignored);
}

scoped_cwd::scoped_cwd(const std::string& dir)
    : previous_(std::filesystem::current_path().string()) {
  // If this throws, the directory is unchanged and the destructor does not run, so there is
  // nothing to undo.
  std::filesystem::current_path(dir);
}

scoped_cwd::~scoped_cwd() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace tolvar::testing
