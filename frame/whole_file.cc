#include "frame/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "frame/messages.h"
#include "frame/posix_file.h"

namespace tolvar {

std::optional<std::string> read_whole_file(const std::string& path) {
  return read_whole_file(path, SIZE_MAX);
}

std::optional<std::string> read_whole_file(const std::string& path, std::size_t limit) {
  unique_fd file = open_file(path, O_RDWR);
  if (!file.valid()) {
    log_message<message_code::LFF>(system_failure("cannot open '" + path + "'", errno));
    return std::nullopt;
  }
  std::optional<std::uint64_t> length = file_length(file.get());
  std::optional<std::string> data;
  try {
    data = read_up_to(file.get(), std::min<std::uint64_t>(length.value_or(0), limit));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  if (!data) {
    file.close();
    log_message<message_code::LFM>(failure_detail{"cannot hold '" + path + "' in memory", ""});
  }
  return data;
}

file_bytes file_bytes::read_from(int fd, std::size_t count) {
  file_bytes read;
  read.data_.reset(new char[count]);
  read.size_ = read_into(fd, read.data_.get(), count);
  return read;
}

std::optional<file_bytes> read_open_file_bytes(int fd, std::size_t limit) {
  std::optional<std::uint64_t> length = file_length(fd);
  try {
    return file_bytes::read_from(fd, std::min<std::uint64_t>(length.value_or(0), limit));
  } catch (const std::bad_alloc&) {
  }
  log_message<message_code::LFM>();
  return std::nullopt;
}

std::optional<file_bytes> read_whole_file_bytes(const std::string& path, std::size_t limit) {
  unique_fd file = open_file(path, O_RDWR);
  if (!file.valid()) {
    log_message<message_code::LFF>(system_failure("cannot open '" + path + "'", errno));
    return std::nullopt;
  }
  std::optional<std::uint64_t> length = file_length(file.get());
  try {
    return file_bytes::read_from(file.get(), std::min<std::uint64_t>(length.value_or(0), limit));
  } catch (const std::bad_alloc&) {
  }
  file.close();
  log_message<message_code::LFM>(failure_detail{"cannot hold '" + path + "' in memory", ""});
  return std::nullopt;
}

std::optional<std::string> read_file_start(const std::string& path, std::size_t limit,
                                           failure_detail& why) {
  unique_fd file = open_file(path, O_RDONLY | O_NONBLOCK);
  if (!file.valid()) {
    why = system_failure("cannot open '" + path + "'", errno);
    return std::nullopt;
  }
  struct stat info;
  if (::fstat(file.get(), &info) != 0) {
    why = system_failure("cannot look at '" + path + "'", errno);
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    why = {"cannot read '" + path + "'", "is a directory"};
    return std::nullopt;
  }
  errno = 0;
  std::string bytes = read_up_to(file.get(), limit);
  if (errno != 0 && errno != EINTR && bytes.size() < limit) {
    why = system_failure("cannot read '" + path + "'", errno);
    return std::nullopt;
  }
  return bytes;
}

bool write_new_file(const std::string& path, std::string_view data) {
  unique_fd file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file.valid()) return false;
  return write_in_full(file.get(), data);
}

std::optional<std::string> read_file_bytes(const std::string& path) {
  unique_fd file = open_file(path, O_RDONLY);
  if (!file.valid()) return std::nullopt;
  std::optional<std::uint64_t> length = file_length(file.get());
  if (!length) return std::nullopt;
  std::string bytes = read_up_to(file.get(), static_cast<std::size_t>(*length));
  // A file that grows while it is read is read to its end.
  std::string more;
  while (!(more = read_up_to(file.get(), 65536)).empty()) bytes += more;
  return bytes;
}

bool replace_file(const std::string& path, std::string_view data) {
  std::string temporary = path + ".new-" + std::to_string(::getpid());
  unique_fd file = open_file(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!file.valid()) return false;
  bool written = write_in_full(file.get(), data) && ::fsync(file.get()) == 0 && file.close();
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace tolvar
