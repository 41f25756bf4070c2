#include "frame/network_selection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "frame/byte_order.h"
#include "frame/clock.h"
#include "frame/event_log.h"
#include "frame/host_config.h"
#include "frame/posix_file.h"

namespace tolvar {
namespace {

[[noreturn]] void network_not_found() { log_fatal("NUN", "Network not found.\r\n"); }

// One record read where it stands, with no seek of its own; shorter only at
// the end of the table or on an error.
std::string read_record_at(int fd, std::uint64_t offset) {
  std::string record(NETWORK_RECORD_SIZE, '\0');
  std::size_t got = 0;
  while (got < record.size()) {
    ssize_t n =
        ::pread(fd, record.data() + got, record.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  record.resize(got);
  return record;
}

// The record of `net_number`, or the last whole record when the table has
// fewer. A partial record at the end of the table does not count.
std::string read_network_record(const std::string& path, std::int16_t net_number) {
  unique_fd table = open_file(path, O_RDWR);
  if (!table.valid() || net_number < 0) network_not_found();
  std::uint64_t records = file_length(table.get()).value_or(0) / NETWORK_RECORD_SIZE;
  if (records == 0) network_not_found();
  std::uint64_t index =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(net_number), records - 1);
  std::string record = read_record_at(table.get(), index * NETWORK_RECORD_SIZE);
  if (record.size() != NETWORK_RECORD_SIZE) network_not_found();
  return record;
}

}  // namespace

std::string select_network(net_header& header, std::int16_t net_number) {
  header.sent_time = current_clock().now_utc_seconds();
  std::optional<host_config> config = read_host_config();
  if (!config) {
    log_fatal("NUC", "CONFIG.DAT not found.\r\n");
  }
  std::string network_dir;
  if (config->configured_node != 0) {
    network_dir = config->data_dir;
    header.from_node = config->configured_node;
  } else {
    std::string record = read_network_record(config->data_dir + NETWORKS_FILE_NAME, net_number);
    std::string_view directory = std::string_view(record).substr(NETWORK_DIR_OFFSET);
    network_dir = std::string(directory.substr(0, directory.find('\0')));
    header.from_node = get_u16le(record, NETWORK_NODE_OFFSET);
  }
  header.from_user = 0;
  return network_dir;
}

}  // namespace tolvar
