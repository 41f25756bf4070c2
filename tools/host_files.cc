/*
 * Lays out the configuration file and network table records as fixed-size byte blocks, and reads a
 * table back into entries. Writing starts from a block of NULs and overwrites fields at their
 * offsets, so strings end in a NUL without one being added.
 */
#include "tools/host_files.h"

#include <string_view>

#include "frame/byte_order.h"
#include "frame/host_config.h"
#include "frame/network_selection.h"

namespace tolvar::tools {
namespace {

// Replaces as many bytes as it writes, so the block keeps its size. The value must fit behind the
// offset, which the callers check first.
void put_string_at(std::string& bytes, std::size_t offset, const std::string& value) {
  bytes.replace(offset, value.size(), value);
}

void put_u16le_at(std::string& bytes, std::size_t offset, std::uint16_t value) {
  std::string encoded;
  put_u16le(encoded, value);
  bytes.replace(offset, encoded.size(), encoded);
}

// Without a NUL, find gives npos and the whole field is taken.
std::string string_at(std::string_view bytes, std::size_t offset, std::size_t limit) {
  std::string_view field = bytes.substr(offset, limit);
  return std::string(field.substr(0, field.find('\0')));
}

}  // namespace

std::optional<std::string> lay_out_config(const std::string& log_dir, const std::string& data_dir,
                                          std::uint16_t configured_node) {
  if (log_dir.size() > CONFIG_LOG_DIR_MAX || data_dir.size() > CONFIG_DATA_DIR_MAX) {
    return std::nullopt;
  }
  std::string bytes(CONFIG_READ_SIZE, '\0');
  put_string_at(bytes, CONFIG_LOG_DIR_OFFSET, log_dir);
  put_string_at(bytes, CONFIG_DATA_DIR_OFFSET, data_dir);
  put_u16le_at(bytes, CONFIG_NODE_OFFSET, configured_node);
  return bytes;
}

std::optional<std::string> lay_out_network_record(const network_entry& network) {
  if (network.directory.size() > NETWORK_DIR_MAX) return std::nullopt;
  std::string record(NETWORK_RECORD_SIZE, '\0');
  put_string_at(record, NETWORK_DIR_OFFSET, network.directory);
  put_u16le_at(record, NETWORK_NODE_OFFSET, network.node);
  return record;
}

std::vector<network_entry> network_entries(const std::string& table) {
  std::vector<network_entry> entries;
  std::string_view bytes = table;
  // The step never passes the end, so the subtraction cannot wrap: 250 bytes give records at 0 and
  // 100, and the last 50 are left.
  for (std::size_t at = 0; bytes.size() - at >= NETWORK_RECORD_SIZE; at += NETWORK_RECORD_SIZE) {
    std::string_view record = bytes.substr(at, NETWORK_RECORD_SIZE);
    network_entry entry;
    // Read as the program reads it: up to a NUL anywhere in the rest of the
    // record.
    entry.directory =
        string_at(record, NETWORK_DIR_OFFSET, NETWORK_RECORD_SIZE - NETWORK_DIR_OFFSET);
    // 68 characters still leave room for the NUL; from 69 on the string has run into the node
    // number.
    entry.directory_ends_in_field = entry.directory.size() <= NETWORK_DIR_MAX;
    entry.node = get_u16le(record, NETWORK_NODE_OFFSET);
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace tolvar::tools
