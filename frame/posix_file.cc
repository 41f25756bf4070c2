#include "frame/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tolvar {

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

unique_fd::~unique_fd() { close(); }

int unique_fd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

bool unique_fd::close() {
  if (fd_ < 0) return true;
  int fd = release();
  return ::close(fd) == 0;
}

unique_fd open_file(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return unique_fd(fd);
}

bool write_in_full(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::size_t read_into(int fd, char* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(fd, buffer + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::string read_up_to(int fd, std::size_t count) {
  std::string data(count, '\0');
  data.resize(read_into(fd, data.data(), count));
  return data;
}

std::optional<std::uint64_t> file_length(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool lock_exclusively(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

namespace {

bool ends_inside_a_line(int fd, std::uint64_t length) {
  if (length == 0) return false;
  char last;
  if (::pread(fd, &last, 1, static_cast<off_t>(length - 1)) != 1) return false;
  return last != '\n' && last != '\r';
}

// The appending protocol of the header. With `as_line`, the last byte is
// looked at under the same lock, so that no concurrent append slips between
// the look and the write.
append_result append_entry(const std::string& path, std::string_view bytes, bool as_line) {
  unique_fd file = open_file(path, (as_line ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT);
  if (!file.valid()) return append_result::open_failed;
  // Without the lock (a file system that has none) the entry is still written
  // in one piece; what is lost is only the guarantee that a cut-back spares a
  // concurrent writer's entry.
  (void)lock_exclusively(file.get());
  std::optional<std::uint64_t> former_length = file_length(file.get());
  std::string line_entry;
  if (as_line && former_length && ends_inside_a_line(file.get(), *former_length)) {
    line_entry.append("\r\n").append(bytes);
    bytes = line_entry;
  }
  // Once every byte is written the entry stands whole; closing releases the
  // lock.
  if (write_in_full(file.get(), bytes)) return append_result::appended;
  if (former_length) {
    int rc;
    do {
      rc = ::ftruncate(file.get(), static_cast<off_t>(*former_length));
    } while (rc != 0 && errno == EINTR);
  }
  return append_result::write_failed;
}

}  // namespace

append_result append_whole(const std::string& path, std::string_view bytes) {
  return append_entry(path, bytes, false);
}

append_result append_line(const std::string& path, std::string_view line) {
  return append_entry(path, line, true);
}

}  // namespace tolvar
