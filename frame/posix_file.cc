/*
 * Wraps POSIX descriptors and shared mappings in owners that release them once, and turns single
 * system calls into loops that finish a transfer. The loops repeat calls interrupted by a signal
 * and go on after partial transfers until the count is reached, the file ends or an error stops
 * them. The free functions only borrow the descriptor they are given. Failures come back as false,
 * an empty optional, an invalid object or a short count.
 */
#include "frame/posix_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tolvar {

// The descriptor held before is closed first, and a failure of that close is not reported; call
// close() beforehand where it matters.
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
  // The descriptor is given up before the call, so a failed close is not tried again: on Linux the
  // number is already free and may belong to another file.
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

std::size_t write_up_to(int fd, std::string_view bytes) {
  std::size_t total = 0;
  while (total < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + total, bytes.size() - total);
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 ends the loop as an error does, since repeating it might never make progress.
    if (written <= 0) break;
    total += static_cast<std::size_t>(written);
  }
  return total;
}

bool write_in_full(int fd, std::string_view bytes) {
  return write_up_to(fd, bytes) == bytes.size();
}

bool write_in_full_at(int fd, std::uint64_t offset, std::string_view bytes) {
  std::size_t total = 0;
  while (total < bytes.size()) {
    // With offset 100 and 30 of 50 bytes written, the next call writes the remaining 20 at 130.
    ssize_t written = ::pwrite(fd, bytes.data() + total, bytes.size() - total,
                               static_cast<off_t>(offset + total));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    total += static_cast<std::size_t>(written);
  }
  return true;
}

std::size_t read_into(int fd, char* buffer, std::size_t count) {
  int error = 0;
  return read_into(fd, buffer, count, error);
}

std::size_t read_into(int fd, char* buffer, std::size_t count, int& error) {
  std::size_t got = 0;
  error = 0;
  while (got < count) {
    ssize_t n = ::read(fd, buffer + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    // Bytes read before the failure are still counted, so only error tells this from the end of
    // the file.
    if (n < 0) error = errno;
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

std::string read_at(int fd, std::uint64_t offset, std::size_t count) {
  int error = 0;
  return read_at(fd, offset, count, error);
}

std::string read_at(int fd, std::uint64_t offset, std::size_t count, int& error) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  error = 0;
  while (got < count) {
    ssize_t n = ::pread(fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool truncate_to(int fd, std::uint64_t length) {
  int rc;
  do {
    rc = ::ftruncate(fd, static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

std::optional<std::uint64_t> file_length(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<file_identity> identity_of(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return file_identity{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::uint64_t>(info.st_size), static_cast<std::uint32_t>(info.st_mode)};
}

std::optional<file_identity> identity_at(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return file_identity{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::uint64_t>(info.st_size), static_cast<std::uint32_t>(info.st_mode)};
}

bool reserve_blocks(int fd, std::uint64_t length) {
  int rc;
  do {
    // posix_fallocate returns its error number and does not set errno, so the loop tests rc, which
    // is then copied to errno for the caller.
    rc = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
  } while (rc == EINTR);
  errno = rc;
  return rc == 0;
}

shared_mapping::shared_mapping(int fd, std::size_t length) {
  void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // mmap reports failure as MAP_FAILED, not null; returning here leaves bytes_ null, which is what
  // valid() tests.
  if (at == MAP_FAILED) return;
  bytes_ = static_cast<char*>(at);
  length_ = length;
}

shared_mapping::shared_mapping(shared_mapping&& other) noexcept
    : bytes_(other.bytes_), length_(other.length_) {
  // The source is emptied so that its destructor does not unmap pages that now belong here.
  other.bytes_ = nullptr;
  other.length_ = 0;
}

shared_mapping& shared_mapping::operator=(shared_mapping&& other) noexcept {
  if (this != &other) {
    unmap();
    bytes_ = other.bytes_;
    length_ = other.length_;
    other.bytes_ = nullptr;
    other.length_ = 0;
  }
  return *this;
}

shared_mapping::~shared_mapping() { unmap(); }

bool shared_mapping::flush() const { return valid() && ::msync(bytes_, length_, MS_SYNC) == 0; }

void shared_mapping::unmap() {
  if (bytes_ != nullptr) (void)::munmap(bytes_, length_);
  // Cleared so that the destructor does nothing after an explicit unmap.
  bytes_ = nullptr;
  length_ = 0;
}

}  // namespace tolvar
