#include "frame/network_selection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "frame/byte_order.h"
#include "frame/clock.h"
#include "frame/file_cache.h"
#include "frame/files.h"
#include "frame/host_config.h"
#include "frame/messages.h"

namespace tolvar {
namespace {

// The table's failure, with what a short CONFIG.DAT did to its path.
[[noreturn]] void network_not_found(failure_detail detail) {
  if (std::string shortfall = config_shortfall(); !shortfall.empty()) {
    detail.reason += (detail.reason.empty() ? "" : "; ") + shortfall;
  }
  log_fatal<message_code::NUN>(detail);
}

// A table that is there and cannot be read is no missing network: the run
// ends with the reason, so that nothing is sent or answered on a guess.
[[noreturn]] void network_table_unreadable(const std::string& path, const std::string& reason) {
  log_fatal<message_code::NUR>(path, reason);
}

// The record of `net_number`, or the last whole record when the table has
// fewer. A partial record at the end of the table does not count. Opened for
// reading only, without waiting: the program never writes the table. The
// table read is left open in `table`.
std::string read_network_record(const std::string& path, std::int16_t net_number,
                                unique_fd& table) {
  table = open_file(path, open_flags::read_only | open_flags::nonblocking);
  if (!table.valid() && errno != ENOENT) network_table_unreadable(path, std::strerror(errno));
  if (!table.valid()) network_not_found(system_failure("cannot open '" + path + "'", errno));
  if (net_number < 0) {
    network_not_found({"no network has the net number " + std::to_string(net_number), ""});
  }
  // The record of the net number itself, when the table has it; only a
  // table that is shorter needs its length, for its last whole record. A
  // read that fails (a disk error, a directory or FIFO in its place, which
  // cannot be read at an offset) is told apart from a short table.
  int error = 0;
  std::string wanted =
      read_at(table.get(), static_cast<std::uint64_t>(net_number) * NETWORK_RECORD_SIZE,
              NETWORK_RECORD_SIZE, error);
  if (error != 0) network_table_unreadable(path, std::strerror(error));
  if (wanted.size() == NETWORK_RECORD_SIZE) return wanted;
  std::optional<std::uint64_t> table_length = file_length(table.get());
  if (!table_length) network_table_unreadable(path, std::strerror(errno));
  std::uint64_t length = *table_length;
  std::optional<std::size_t> index =
      selected_record_index(static_cast<std::size_t>(length / NETWORK_RECORD_SIZE), net_number);
  std::string record;
  if (index) {
    record = read_at(table.get(), *index * NETWORK_RECORD_SIZE, NETWORK_RECORD_SIZE, error);
    if (error != 0) network_table_unreadable(path, std::strerror(error));
    if (record.size() != NETWORK_RECORD_SIZE) {
      network_table_unreadable(path, "it ended before its length");
    }
  }
  if (record.size() != NETWORK_RECORD_SIZE) {
    network_not_found({"no whole network record in '" + path + "'",
                       "holds " + std::to_string(length) + " bytes, " +
                           std::to_string(NETWORK_RECORD_SIZE) + " or more expected"});
  }
  return record;
}

// The record of `net_number` in the program's own table, read again only
// when the table may have changed (frame/file_cache.h) or another net number
// is asked for: a receive run selects its network for every join request.
std::string own_network_record(const std::string& path, std::int16_t net_number) {
  struct kept_record {
    file_cache cache;
    std::int16_t net_number = 0;
    std::string record;
  };
  thread_local kept_record kept;
  if (kept.cache.unchanged(path) && kept.net_number == net_number) return kept.record;
  unique_fd table;
  std::string record = read_network_record(path, net_number, table);
  kept.net_number = net_number;
  kept.record = record;
  kept.cache.keep(std::move(table));
  return record;
}

// A configured node number overrides the table: that number in every
// network, and the data directory as every network's directory.
std::optional<selected_network> configured_network(const host_config& config) {
  if (config.configured_node == 0) return std::nullopt;
  selected_network selected;
  selected.directory = config.data_dir;
  selected.this_node = config.configured_node;
  return selected;
}

}  // namespace

std::optional<std::size_t> selected_record_index(std::size_t record_count,
                                                 std::int16_t net_number) {
  if (record_count == 0 || net_number < 0) return std::nullopt;
  return std::min(static_cast<std::size_t>(net_number), record_count - 1);
}

bool directory_ends_in_field(const network_record& record) {
  return record.directory.size() <= NETWORK_DIR_MAX;
}

network_record parse_network_record(std::string_view record) {
  record = record.substr(0, NETWORK_RECORD_SIZE);
  network_record parsed;
  parsed.name =
      std::string(nul_ended_text_at(record.substr(0, NETWORK_DIR_OFFSET), NETWORK_NAME_OFFSET));
  parsed.directory = std::string(nul_ended_text_at(record, NETWORK_DIR_OFFSET));
  parsed.node = get_u16le(record, NETWORK_NODE_OFFSET);
  return parsed;
}

std::vector<network_record> network_records(std::string_view table) {
  std::vector<network_record> records;
  for (std::size_t at = 0; table.size() - at >= NETWORK_RECORD_SIZE; at += NETWORK_RECORD_SIZE) {
    records.push_back(parse_network_record(table.substr(at, NETWORK_RECORD_SIZE)));
  }
  return records;
}

std::optional<std::string> lay_out_network_record(const network_record& record) {
  if (record.name.size() > NETWORK_NAME_MAX || record.directory.size() > NETWORK_DIR_MAX) {
    return std::nullopt;
  }
  std::string bytes(NETWORK_RECORD_SIZE, '\0');
  put_nul_ended_text_at(bytes, NETWORK_NAME_OFFSET, record.name);
  put_nul_ended_text_at(bytes, NETWORK_DIR_OFFSET, record.directory);
  put_u16le_at(bytes, NETWORK_NODE_OFFSET, record.node);
  return bytes;
}

std::optional<selected_network> select_network_in(const host_config& config, std::string_view table,
                                                  std::int16_t net_number) {
  if (std::optional<selected_network> configured = configured_network(config)) return configured;
  selected_network selected;
  std::optional<std::size_t> index =
      selected_record_index(table.size() / NETWORK_RECORD_SIZE, net_number);
  if (!index) return std::nullopt;
  network_record record = parse_network_record(
      table.substr(static_cast<std::size_t>(*index) * NETWORK_RECORD_SIZE, NETWORK_RECORD_SIZE));
  selected.directory = std::move(record.directory);
  selected.this_node = record.node;
  return selected;
}

selected_network select_network(std::int16_t net_number) {
  selected_network selected;
  selected.selected_at = current_clock().now_utc_seconds();
  std::optional<host_config> config = read_host_config();
  if (!config) {
    log_fatal<message_code::NUC>(
        system_failure(std::string("cannot open '") + CONFIG_FILE_NAME + "'", errno));
  }
  if (std::optional<selected_network> configured = configured_network(*config)) {
    configured->selected_at = selected.selected_at;
    return *configured;
  }
  network_record record =
      parse_network_record(own_network_record(config->data_dir + NETWORKS_FILE_NAME, net_number));
  selected.directory = std::move(record.directory);
  selected.this_node = record.node;
  return selected;
}

}  // namespace tolvar
