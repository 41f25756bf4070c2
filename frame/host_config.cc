#include "frame/host_config.h"

#include <fcntl.h>

#include <memory>
#include <string_view>

#include "frame/byte_order.h"
#include "frame/console.h"
#include "frame/posix_file.h"
#include "frame/run_end.h"

namespace tolvar {
namespace {

std::string string_at(std::string_view bytes, std::size_t offset) {
  if (offset >= bytes.size()) return {};
  std::string_view rest = bytes.substr(offset);
  return std::string(rest.substr(0, rest.find('\0')));
}

}  // namespace

std::optional<host_config> read_host_config() { return read_host_config(CONFIG_FILE_NAME); }

std::optional<host_config> read_host_config(const std::string& path) {
  unique_fd file = open_file(path, O_RDWR);
  if (!file.valid()) return std::nullopt;
  // CONFIG.DAT is read for every message; of its bytes only three short
  // fields are kept, so they are read into a buffer that is never cleared or
  // copied first.
  std::unique_ptr<char[]> buffer(new char[CONFIG_READ_SIZE]);
  std::string_view bytes(buffer.get(), read_into(file.get(), buffer.get(), CONFIG_READ_SIZE));
  file.close();
  host_config config;
  config.log_dir = string_at(bytes, CONFIG_LOG_DIR_OFFSET);
  config.data_dir = string_at(bytes, CONFIG_DATA_DIR_OFFSET);
  config.configured_node = get_u16le(bytes, CONFIG_NODE_OFFSET);
  return config;
}

std::string config_dir(char letter) {
  std::optional<host_config> config = read_host_config();
  if (!config) {
    console_write("CONFIG.DAT not found.\r\n");
    end_run_fatally();
  }
  return (letter == 'G' || letter == 'g') ? config->log_dir : config->data_dir;
}

}  // namespace tolvar
