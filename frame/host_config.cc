#include "frame/host_config.h"

#include <fcntl.h>

#include <algorithm>
#include <memory>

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

void put_string_at(std::string& bytes, std::size_t offset, const std::string& value) {
  bytes.replace(offset, value.size() + 1, value.c_str(), value.size() + 1);
}

}  // namespace

host_config parse_host_config(std::string_view bytes) {
  bytes = bytes.substr(0, CONFIG_READ_SIZE);
  host_config config;
  config.log_dir = string_at(bytes, CONFIG_LOG_DIR_OFFSET);
  config.data_dir = string_at(bytes, CONFIG_DATA_DIR_OFFSET);
  config.configured_node = get_u16le(bytes, CONFIG_NODE_OFFSET);
  return config;
}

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
  return parse_host_config(bytes);
}

std::optional<std::string> lay_out_config(const host_config& config, std::string_view base) {
  if (config.log_dir.size() > CONFIG_LOG_DIR_MAX || config.data_dir.size() > CONFIG_DATA_DIR_MAX) {
    return std::nullopt;
  }
  std::string bytes(base);
  bytes.resize(std::max(bytes.size(), CONFIG_READ_SIZE), '\0');
  put_string_at(bytes, CONFIG_LOG_DIR_OFFSET, config.log_dir);
  put_string_at(bytes, CONFIG_DATA_DIR_OFFSET, config.data_dir);
  put_u16le_at(bytes, CONFIG_NODE_OFFSET, config.configured_node);
  return bytes;
}

std::string config_dir(config_directory which) {
  std::optional<host_config> config = read_host_config();
  if (!config) {
    console_write("CONFIG.DAT not found.\r\n");
    end_run_fatally();
  }
  return which == config_directory::log ? config->log_dir : config->data_dir;
}

}  // namespace tolvar
