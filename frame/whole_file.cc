#include "frame/whole_file.h"

#include <fcntl.h>

#include <new>
#include <stdexcept>

#include "frame/event_log.h"
#include "frame/posix_file.h"

namespace tolvar {

std::optional<std::string> read_whole_file(const std::string& path) {
  unique_fd file = open_file(path, O_RDWR);
  if (!file.valid()) {
    log_event("LFF", "Can not read file.\r\n", LOG_ERROR | LOG_ECHO);
    return std::nullopt;
  }
  std::optional<std::uint64_t> length = file_length(file.get());
  std::optional<std::string> data;
  try {
    data = read_up_to(file.get(), length.value_or(0));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  if (!data) {
    file.close();
    log_event("LFM", "Not enought memory.\r\n", LOG_ERROR | LOG_ECHO);
  }
  return data;
}

bool write_new_file(const std::string& path, std::string_view data) {
  unique_fd file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file.valid()) return false;
  return write_in_full(file.get(), data);
}

}  // namespace tolvar
