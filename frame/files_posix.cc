// The files concern on POSIX systems: the kernel's descriptors and calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "frame/files.h"

namespace tolvar {

namespace {

// The access mode is chosen by elimination: read_only is 0 and cannot be tested with has(), so it
// is what remains when neither other bit is set. For example write_only | create | append (1 + 4 +
// 32) becomes O_CLOEXEC | O_WRONLY | O_CREAT | O_APPEND. deny_writers has no counterpart here and
// adds nothing.
int system_flags(open_flags flags) {
  // Set by the open itself, so that a program started from another thread meanwhile cannot inherit
  // the descriptor.
  int chosen = O_CLOEXEC;
  if (has(flags, open_flags::read_write)) {
    chosen |= O_RDWR;
  } else if (has(flags, open_flags::write_only)) {
    chosen |= O_WRONLY;
  } else {
    chosen |= O_RDONLY;
  }
  if (has(flags, open_flags::create)) chosen |= O_CREAT;
  if (has(flags, open_flags::exclusive)) chosen |= O_EXCL;
  if (has(flags, open_flags::truncate)) chosen |= O_TRUNC;
  if (has(flags, open_flags::append)) chosen |= O_APPEND;
  if (has(flags, open_flags::no_follow)) chosen |= O_NOFOLLOW;
  if (has(flags, open_flags::nonblocking)) chosen |= O_NONBLOCK;
  if (has(flags, open_flags::directory)) chosen |= O_DIRECTORY;
  return chosen;
}

file_kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return file_kind::regular;
  if (S_ISDIR(mode)) return file_kind::directory;
  if (S_ISFIFO(mode)) return file_kind::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return file_kind::device;
  if (S_ISLNK(mode)) return file_kind::symbolic_link;
  return file_kind::other;
}

// The values are matched to the fields of file_identity by position, so a change in the order of
// its fields must be made here too. Seconds and nanoseconds are cut down to whole milliseconds: 5
// s and 7900000 ns give 5007.
file_identity identity_from(const struct stat& info) {
  return file_identity{static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino),
                       static_cast<std::uint64_t>(info.st_size),
                       kind_of(info.st_mode),
                       static_cast<std::uint64_t>(info.st_nlink),
                       static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
                           static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000};
}

}  // namespace

// An interrupted close is not tried again: Linux has freed the number by then, and another thread
// may already have been given it.
bool close_descriptor(int fd) { return ::close(fd) == 0; }

unique_fd open_file(const std::string& path, open_flags flags, unsigned mode) {
  const int chosen = system_flags(flags);
  int fd;
  do {
    fd = ::open(path.c_str(), chosen, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  // A failed open gives -1, which the unique_fd reports as not valid().
  return unique_fd(fd);
}

std::size_t write_up_to(int fd, std::string_view bytes) {
  std::size_t total = 0;
  while (total < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + total, bytes.size() - total);
    if (written < 0 && errno == EINTR) continue;
    // A write of nothing ends the loop as an error does, since trying it again could go on
    // forever. What went out before still counts: 6 of 10 bytes and then a full disk give 6.
    if (written <= 0) break;
    total += static_cast<std::size_t>(written);
  }
  return total;
}

// The descriptor must not be open for appending: Linux then puts the bytes of a pwrite at the end,
// whatever the offset.
bool write_in_full_at(int fd, std::uint64_t offset, std::string_view bytes) {
  std::size_t total = 0;
  while (total < bytes.size()) {
    ssize_t written = ::pwrite(fd, bytes.data() + total, bytes.size() - total,
                               static_cast<off_t>(offset + total));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    total += static_cast<std::size_t>(written);
  }
  return true;
}

std::size_t read_into(int fd, char* buffer, std::size_t count, int& error) {
  std::size_t got = 0;
  error = 0;
  while (got < count) {
    ssize_t n = ::read(fd, buffer + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    // Bytes read before the failure are still returned, so a caller must look at the error as well
    // as the count. At the end of the file n is 0 and the error stays 0.
    if (n < 0) error = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::string read_at(int fd, std::uint64_t offset, std::size_t count, int& error) {
  // The whole count is allocated before anything is read, however short the file is.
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

// A length beyond the end makes the file longer, the added part reading as zeros.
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
  return identity_from(info);
}

std::optional<file_identity> identity_at(const std::string& path, link_at_name link) {
  struct stat info;
  int rc =
      link == link_at_name::looked_at ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
  if (rc != 0) return std::nullopt;
  return identity_from(info);
}

std::optional<std::size_t> read_once_at(int fd, std::uint64_t offset, char* buffer,
                                        std::size_t count) {
  for (;;) {
    ssize_t got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    // 0 is a result too: the offset is at or past the end of the file, or count was 0.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

bool seek_to(int fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool seek_by(int fd, std::uint64_t count) {
  // A step of 0 succeeds without asking the kernel, even on a pipe, which cannot seek. Success
  // does not mean that bytes are there: a position past the end is allowed.
  return count == 0 || ::lseek(fd, static_cast<off_t>(count), SEEK_CUR) >= 0;
}

std::optional<std::uint64_t> position_of(int fd) {
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return std::nullopt;
  return static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> end_of(int fd) {
  // This leaves the position at the end; a caller that reads on from where it was must note
  // position_of first and seek_to it afterwards. file_length does not move it.
  off_t at = ::lseek(fd, 0, SEEK_END);
  if (at < 0) return std::nullopt;
  return static_cast<std::uint64_t>(at);
}

bool held_files_free_their_names() { return true; }

bool rename_replacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool link_new_name(const std::string& existing, const std::string& added) {
  return ::link(existing.c_str(), added.c_str()) == 0;
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool make_folder(const std::string& path, unsigned mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool for_each_in_folder(const std::string& path,
                        const std::function<bool(std::string_view name)>& each) {
  // The folder is closed on each way out, also when the callback throws.
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
  if (!folder) return false;
  while (const dirent* entry = ::readdir(folder.get())) {
    // The name lies in the entry that readdir lent, which the next readdir may overwrite; a
    // callback that keeps the name must copy it.
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Stopping early at the callback's wish is still a success.
    if (!each(name)) break;
  }
  return true;
}

namespace {

// Whether `fd` could be flushed. An interrupted call is tried again.
bool flushed(int fd, bool whole) {
  for (;;) {
    int result = whole ? ::fsync(fd) : ::fdatasync(fd);
    if (result == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool flush_file(int fd) { return flushed(fd, true); }

bool flush_file_data(int fd) { return flushed(fd, false); }

bool flush_folder(const std::string& path) {
  // fsync needs a descriptor, and a folder can be opened only for reading.
  unique_fd opened = open_file(path, open_flags::read_only | open_flags::directory);
  return opened.valid() && flushed(opened.get(), true);
}

bool flush_file_system(int fd) { return ::syncfs(fd) == 0; }

bool file_system_flush_available() { return true; }

lock_attempt try_lock(int fd) {
  for (;;) {
    // flock ties the lock to this opening of the file, so a second open of the same file in this
    // process is refused as well, while a duplicate of the descriptor shares the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock_attempt::locked;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? lock_attempt::held : lock_attempt::unsupported;
  }
}

void unlock(int fd) { (void)::flock(fd, LOCK_UN); }

bool reserve_blocks(int fd, std::uint64_t length) {
  int rc;
  do {
    rc = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
  } while (rc == EINTR);
  // posix_fallocate returns its error instead of setting errno, so it is copied there for the
  // caller; success leaves errno at 0.
  errno = rc;
  return rc == 0;
}

// The descriptor must be open for reading and writing, and a length of 0 cannot be mapped. The
// mapping stays usable after the descriptor is closed.
shared_mapping::shared_mapping(int fd, std::size_t length) {
  void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The fields keep their defaults, so valid() is false and unmap does nothing.
  if (at == MAP_FAILED) return;
  bytes_ = static_cast<char*>(at);
  length_ = length;
}

bool shared_mapping::flush() const { return valid() && ::msync(bytes_, length_, MS_SYNC) == 0; }

void shared_mapping::unmap() {
  if (bytes_ != nullptr) (void)::munmap(bytes_, length_);
  // Cleared so that the destructor after an explicit unmap does not unmap the same addresses
  // twice.
  bytes_ = nullptr;
  length_ = 0;
}

std::uint64_t page_size() {
  static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

torn_writes where_writes_tear() { return torn_writes::between_pages; }

}  // namespace tolvar
