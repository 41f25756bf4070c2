#include "frame/host_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "frame/byte_order.h"
#include "frame/console.h"
#include "frame/file_cache.h"
#include "frame/files.h"
#include "frame/messages.h"
#include "frame/run_end.h"

namespace tolvar {
namespace {

struct config_read {
  std::optional<std::string_view> bytes;  // nothing when it could not be opened
  int open_error = 0;                     // the errno of the open that failed
  int read_error = 0;                     // the errno of a read that failed
};

// CONFIG.DAT's first bytes, read into `buffer` (CONFIG_READ_SIZE bytes)
// through `file`, which is left open. Only three short fields of them are
// used, so the buffer is reused and never cleared. Opened for reading only,
// and without waiting: the program never writes it, and a FIFO in its place
// must not hold the run.
config_read read_config_bytes(const std::string& path, char* buffer, unique_fd& file) {
  config_read read;
  file = open_file(path, open_flags::read_only | open_flags::nonblocking);
  if (!file.valid()) {
    read.open_error = errno;
    return read;
  }
  read.bytes =
      std::string_view(buffer, read_into(file.get(), buffer, CONFIG_READ_SIZE, read.read_error));
  return read;
}

// A CONFIG.DAT read from outside, into one buffer per thread; the bytes hold
// until the thread's next such read.
config_read read_config_bytes(const std::string& path) {
  thread_local const std::unique_ptr<char[]> buffer(new char[CONFIG_READ_SIZE]);
  unique_fd file;
  return read_config_bytes(path, buffer.get(), file);
}

// The program's own CONFIG.DAT, looked at for every message and lookup: its
// bytes are read again only when the file may have changed
// (frame/file_cache.h), into a buffer of their own. A read that failed is
// not kept, and errno stays as its open left it.
config_read own_config_bytes() {
  struct own_config {
    file_cache cache;
    std::unique_ptr<char[]> buffer{new char[CONFIG_READ_SIZE]};
    config_read kept;
  };
  thread_local own_config own;
  static const std::string path = CONFIG_FILE_NAME;
  if (own.cache.unchanged(path)) return own.kept;
  unique_fd file;
  config_read read = read_config_bytes(path, own.buffer.get(), file);
  if (read.bytes && read.read_error == 0) {
    own.kept = read;
    own.cache.keep(std::move(file));
  }
  return read;
}

// CONFIG.DAT's failures go to the console only: the log's place comes from
// it. What failed, when the system gave a reason, goes to standard error.
[[noreturn]] void config_unusable(const std::string& why, const failure_detail* detail = nullptr) {
  if (detail) error_console_write(detail_line(*detail, message_entry(message_code::NUC).code));
  console_write(why);
  end_run_fatally();
}

// The bytes of the program's own CONFIG.DAT, or the end of the run: a file
// that is not there, cannot be read, or is too short to hold the fields
// would put the log and the tables somewhere else without a word.
std::string_view usable_config_bytes() {
  config_read read = own_config_bytes();
  if (!read.bytes) {
    failure_detail detail =
        system_failure(std::string("cannot open '") + CONFIG_FILE_NAME + "'", read.open_error);
    // The text of "NUC", shown alone: without CONFIG.DAT there is no log.
    if (read.open_error == ENOENT) {
      config_unusable(std::string(message_entry(message_code::NUC).text).append(LINE_END), &detail);
    }
    config_unusable(config_unreadable_text(std::strerror(read.open_error)), &detail);
  }
  if (read.read_error != 0) {
    failure_detail detail =
        system_failure(std::string("cannot read '") + CONFIG_FILE_NAME + "'", read.read_error);
    config_unusable(config_unreadable_text(std::strerror(read.read_error)), &detail);
  }
  if (read.bytes->size() < CONFIG_FIELDS_END) {
    config_unusable(config_short_text(read.bytes->size()));
  }
  return *read.bytes;
}

}  // namespace

std::string config_short_text(std::size_t size) {
  return "CONFIG.DAT holds " + std::to_string(size) + " bytes, fewer than the " +
         std::to_string(CONFIG_FIELDS_END) + " that hold its fields.\r\n";
}

std::string config_unreadable_text(std::string_view reason) {
  return "CONFIG.DAT could not be read: " + std::string(reason) + ".\r\n";
}

host_config parse_host_config(std::string_view bytes) {
  bytes = bytes.substr(0, CONFIG_READ_SIZE);
  host_config config;
  config.log_dir = std::string(nul_ended_text_at(bytes, CONFIG_LOG_DIR_OFFSET));
  config.data_dir = std::string(nul_ended_text_at(bytes, CONFIG_DATA_DIR_OFFSET));
  config.configured_node = get_u16le(bytes, CONFIG_NODE_OFFSET);
  return config;
}

std::optional<host_config> read_host_config() {
  config_read read = own_config_bytes();
  if (!read.bytes || read.read_error != 0) return std::nullopt;
  return parse_host_config(*read.bytes);
}

std::string config_shortfall() {
  std::optional<std::string_view> bytes = own_config_bytes().bytes;
  if (!bytes || bytes->size() >= CONFIG_FIELDS_END) return "";
  return std::string(CONFIG_FILE_NAME) + " holds " + std::to_string(bytes->size()) + " bytes, " +
         std::to_string(CONFIG_FIELDS_END) + " expected, so its directories read as empty";
}

std::optional<host_config> read_host_config(const std::string& path) {
  config_read read = read_config_bytes(path);
  if (!read.bytes || read.read_error != 0) return std::nullopt;
  return parse_host_config(*read.bytes);
}

std::optional<std::string> lay_out_config(const host_config& config, std::string_view base) {
  if (config.log_dir.size() > CONFIG_LOG_DIR_MAX || config.data_dir.size() > CONFIG_DATA_DIR_MAX) {
    return std::nullopt;
  }
  std::string bytes(base);
  bytes.resize(std::max(bytes.size(), CONFIG_READ_SIZE), '\0');
  put_nul_ended_text_at(bytes, CONFIG_LOG_DIR_OFFSET, config.log_dir);
  put_nul_ended_text_at(bytes, CONFIG_DATA_DIR_OFFSET, config.data_dir);
  put_u16le_at(bytes, CONFIG_NODE_OFFSET, config.configured_node);
  return bytes;
}

std::string config_dir(config_directory which) { return config_path(which, {}); }

std::string config_path(config_directory which, std::string_view file_name) {
  std::string path;
  config_path(which, file_name, path);
  return path;
}

const std::string& config_path(config_directory which, std::string_view file_name,
                               std::string& path) {
  std::string_view bytes = usable_config_bytes();
  std::string_view dir = nul_ended_text_at(
      bytes, which == config_directory::log ? CONFIG_LOG_DIR_OFFSET : CONFIG_DATA_DIR_OFFSET);
  path.clear();
  path.reserve(dir.size() + file_name.size());
  path.append(dir).append(file_name);
  return path;
}

}  // namespace tolvar
