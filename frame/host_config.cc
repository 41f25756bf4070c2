#include "frame/host_config.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "frame/byte_order.h"
#include "frame/console.h"
#include "frame/messages.h"
#include "frame/posix_file.h"
#include "frame/run_end.h"

namespace tolvar {
namespace {

std::string_view string_at(std::string_view bytes, std::size_t offset) {
  if (offset >= bytes.size()) return {};
  std::string_view rest = bytes.substr(offset);
  return rest.substr(0, rest.find('\0'));
}

// CONFIG.DAT's first bytes. The file is read for every message and lookup,
// and only three short fields of it are kept: it is read into one buffer per
// thread, reused and never cleared. The bytes hold until the thread's next
// read.
std::optional<std::string_view> read_config_bytes(const std::string& path) {
  unique_fd file = open_file(path, O_RDWR);
  if (!file.valid()) return std::nullopt;
  thread_local const std::unique_ptr<char[]> buffer(new char[CONFIG_READ_SIZE]);
  return std::string_view(buffer.get(), read_into(file.get(), buffer.get(), CONFIG_READ_SIZE));
}

[[noreturn]] void config_not_found() {
  // The text of "NUC", shown alone: without CONFIG.DAT there is no log; the
  // reason goes to standard error.
  error_console_write(
      detail_line(system_failure(std::string("cannot open '") + CONFIG_FILE_NAME + "'", errno),
                  message_entry(message_code::NUC).code));
  console_write(std::string(message_entry(message_code::NUC).text).append(LINE_END));
  end_run_fatally();
}

void put_string_at(std::string& bytes, std::size_t offset, const std::string& value) {
  bytes.replace(offset, value.size() + 1, value.c_str(), value.size() + 1);
}

}  // namespace

host_config parse_host_config(std::string_view bytes) {
  bytes = bytes.substr(0, CONFIG_READ_SIZE);
  host_config config;
  config.log_dir = std::string(string_at(bytes, CONFIG_LOG_DIR_OFFSET));
  config.data_dir = std::string(string_at(bytes, CONFIG_DATA_DIR_OFFSET));
  config.configured_node = get_u16le(bytes, CONFIG_NODE_OFFSET);
  return config;
}

std::optional<host_config> read_host_config() { return read_host_config(CONFIG_FILE_NAME); }

std::string config_shortfall() {
  std::optional<std::string_view> bytes = read_config_bytes(CONFIG_FILE_NAME);
  if (!bytes || bytes->size() >= CONFIG_FIELDS_END) return "";
  return std::string(CONFIG_FILE_NAME) + " holds " + std::to_string(bytes->size()) + " bytes, " +
         std::to_string(CONFIG_FIELDS_END) + " expected, so its directories read as empty";
}

std::optional<host_config> read_host_config(const std::string& path) {
  std::optional<std::string_view> bytes = read_config_bytes(path);
  if (!bytes) return std::nullopt;
  return parse_host_config(*bytes);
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

std::string config_dir(config_directory which) { return config_path(which, {}); }

std::string config_path(config_directory which, std::string_view file_name) {
  std::optional<std::string_view> read = read_config_bytes(CONFIG_FILE_NAME);
  if (!read) config_not_found();
  std::string_view bytes = read->substr(0, CONFIG_READ_SIZE);
  std::string_view dir = string_at(
      bytes, which == config_directory::log ? CONFIG_LOG_DIR_OFFSET : CONFIG_DATA_DIR_OFFSET);
  std::string path;
  path.reserve(dir.size() + file_name.size());
  path.append(dir).append(file_name);
  return path;
}

}  // namespace tolvar
