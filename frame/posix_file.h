#pragma once
// Thin RAII over POSIX file descriptors and the loops that read and write
// through them whole. The protocol by which entries are appended to the
// files other programs read is frame/append.h.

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

// The same, giving how many bytes went out before an error stopped it.
std::size_t write_up_to(int fd, std::string_view bytes);

// Writes all of `bytes` at `offset` of the file, whatever its position
// (which stays where it was), retrying short writes and interrupted calls.
// False on any error, including a write that makes no progress.
bool write_in_full_at(int fd, std::uint64_t offset, std::string_view bytes);

// Reads up to `count` bytes from the current position, retrying short reads
// and interrupted calls; fewer bytes come back only at the end of the file or
// on an error.
std::string read_up_to(int fd, std::size_t count);

// The same into the caller's `buffer` of at least `count` bytes; gives the
// number of bytes read.
std::size_t read_into(int fd, char* buffer, std::size_t count);
// The same, leaving in `error` the errno of a read that failed (0 when the
// reading stopped only at the end of the file).
std::size_t read_into(int fd, char* buffer, std::size_t count, int& error);

// Up to `count` bytes from `offset` of the file, whatever its position, which
// stays where it was; fewer only at the end of the file or on an error.
std::string read_at(int fd, std::uint64_t offset, std::size_t count);
// The same, leaving in `error` the errno of a read that failed (0 when the
// reading stopped only at the end of the file).
std::string read_at(int fd, std::uint64_t offset, std::size_t count, int& error);

// Cuts the file to `length` bytes, retrying interrupted calls.
bool truncate_to(int fd, std::uint64_t length);

// The file's length, or nothing when it cannot be told.
std::optional<std::uint64_t> file_length(int fd);

// Which file `fd` is, and how long it is.
struct file_identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t length = 0;
  std::uint32_t mode = 0;  // st_mode: the kind of file and its permissions
};
std::optional<file_identity> identity_of(int fd);
// The same for the file that `path` names now (following links), or nothing
// when it names none.
std::optional<file_identity> identity_at(const std::string& path);

// Gives the file at least `length` bytes with their blocks allocated, so
// that a store into a mapping of them never meets a full disk. False when
// the blocks cannot be had (the reason in errno).
bool reserve_blocks(int fd, std::uint64_t length);

// The first `length` bytes of an open file mapped shared, for reading and
// writing: a store into them is a store into the file's pages, which outlive
// the process however it ends. Unmapped when it goes.
class shared_mapping {
 public:
  shared_mapping() = default;
  // Maps them; not valid() when they cannot be mapped (the reason in errno).
  shared_mapping(int fd, std::size_t length);
  shared_mapping(const shared_mapping&) = delete;
  shared_mapping& operator=(const shared_mapping&) = delete;
  shared_mapping(shared_mapping&& other) noexcept;
  shared_mapping& operator=(shared_mapping&& other) noexcept;
  ~shared_mapping();

  bool valid() const { return bytes_ != nullptr; }
  char* bytes() const { return bytes_; }
  std::size_t size() const { return length_; }
  // Writes what was stored to disk and waits for it, as fdatasync does for
  // written bytes. False when it could not.
  bool flush() const;
  void unmap();

 private:
  char* bytes_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace tolvar
