#pragma once
// Thin RAII over POSIX file descriptors, and the one way this program appends
// to a file that other programs read.
//
// Appending protocol (`append_whole`): the file is opened for appending and
// locked with an exclusive advisory lock; its length is noted; the whole entry
// (a packet, a log entry, a record, a line) is written with one full-write
// loop; if that write fails or falls short, the file is cut back to the noted
// length, so that no reader ever sees half an entry. The lock keeps two runs
// of this program from cutting back each other's entries.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
  unique_fd& operator=(unique_fd&& other) noexcept;
  ~unique_fd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  // Closes now and tells whether the close succeeded (a delayed write error
  // shows here on some file systems).
  bool close();

 private:
  int fd_ = -1;
};

// Opens `path` with `flags` (O_CLOEXEC is added) and `mode` for new files.
unique_fd open_file(const std::string& path, int flags, mode_t mode = 0666);

// Writes all of `bytes`, retrying short writes and interrupted calls. False on
// any error, including a write that makes no progress.
bool write_in_full(int fd, std::string_view bytes);

// Reads up to `count` bytes from the current position, retrying short reads
// and interrupted calls; fewer bytes come back only at the end of the file or
// on an error.
std::string read_up_to(int fd, std::size_t count);

// The same into the caller's `buffer` of at least `count` bytes; gives the
// number of bytes read.
std::size_t read_into(int fd, char* buffer, std::size_t count);

// The file's length, or nothing when it cannot be told.
std::optional<std::uint64_t> file_length(int fd);

// Takes an exclusive advisory lock on `fd`, waiting for it. False when the
// file system has no such locks.
bool lock_exclusively(int fd);

enum class append_result { appended, open_failed, write_failed };

// Appends `bytes` to `path` as one entry (see the protocol above), creating
// the file when it does not exist.
append_result append_whole(const std::string& path, std::string_view bytes);

// Appends `line` (ending in its own CR LF) to a text file that people edit by
// hand, as one entry. When the file's last byte is no line end, CR LF goes in
// front, so that the new line never runs into an unended last line.
append_result append_line(const std::string& path, std::string_view line);

}  // namespace tolvar
