#pragma once
// Files as this program uses them, on every system it runs on: descriptors
// with their owner, opening, reading and writing whole, what a file is,
// the operations on names and folders, flushes, and the advisory lock that
// our programs take on a file they append to. The protocol by which entries
// are appended to the files other programs read is frame/append.h; the wait
// for a lock is frame/locks.h.
//
// A descriptor is an `int` everywhere: the kernel's own on POSIX systems;
// on Windows an index into this layer's table of handles, which no other
// code reads. A call that fails leaves the reason in `errno` as a POSIX
// error number on every system (ENOENT, EACCES, EEXIST...), so a caller's
// test of a reason and its message (std::strerror) are the same everywhere.
// On Windows a sharing violation (another program opened the file without
// sharing what we ask) is EBUSY.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvar {

// How a file is opened; one of the three access modes, with any of the
// options.
enum class open_flags : unsigned {
  read_only = 0,
  write_only = 1,
  read_write = 2,
  create = 1u << 2,       // made when missing, with the mode given
  exclusive = 1u << 3,    // with create: fails (EEXIST) when the name exists
  truncate = 1u << 4,     // an existing file is cut to nothing
  append = 1u << 5,       // every write goes whole at the end, whoever else writes
  no_follow = 1u << 6,    // a symbolic link or reparse point at the name is refused
  nonblocking = 1u << 7,  // a FIFO or device at the name does not hold the open
  directory = 1u << 8,    // the name must be a folder (opened to flush or lock it)
  // While it is open no other descriptor may open the file for writing: on
  // Windows a share mode, which a host that keeps others out of a file by
  // share modes meets as its own; POSIX has none, and opens as ever.
  deny_writers = 1u << 9,
};

constexpr open_flags operator|(open_flags a, open_flags b) {
  return static_cast<open_flags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr open_flags operator&(open_flags a, open_flags b) {
  return static_cast<open_flags>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr open_flags operator~(open_flags a) {
  return static_cast<open_flags>(~static_cast<unsigned>(a));
}
// Whether `flags` holds `option`.
constexpr bool has(open_flags flags, open_flags option) {
  return (static_cast<unsigned>(flags) & static_cast<unsigned>(option)) != 0;
}

// Closes a descriptor that no unique_fd owns (one handed over by release()).
bool close_descriptor(int fd);

class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
  unique_fd& operator=(unique_fd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.release();
    }
    return *this;
  }
  ~unique_fd() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and tells whether the close succeeded (a delayed write error
  // shows here on some file systems).
  bool close() { return fd_ < 0 || close_descriptor(release()); }

 private:
  int fd_ = -1;
};

// Opens `path` with `flags` and `mode` for new files. The descriptor is not
// inherited by programs this one starts unless it is handed to them
// (frame/child_process.h); on Windows every open shares reading, writing and
// removal with other programs, so that a file we hold can still be read by a
// host, and removed (held_files_free_their_names tells what more).
unique_fd open_file(const std::string& path, open_flags flags, unsigned mode = 0666);

// Writes as much of `bytes` as it can, retrying short writes and
// interrupted calls, and gives how many bytes went out before an error
// stopped it.
std::size_t write_up_to(int fd, std::string_view bytes);

// Writes all of `bytes` the same way. False on any error, including a write
// that makes no progress.
inline bool write_in_full(int fd, std::string_view bytes) {
  return write_up_to(fd, bytes) == bytes.size();
}

// Writes all of `bytes` at `offset` of the file, whatever its position
// (which stays where it was), retrying short writes and interrupted calls.
// False on any error, including a write that makes no progress.
bool write_in_full_at(int fd, std::uint64_t offset, std::string_view bytes);

// Reads up to `count` bytes from the current position into the caller's
// `buffer` of at least `count` bytes, retrying short reads and interrupted
// calls; fewer bytes come back only at the end of the file or on an error.
// Gives the number of bytes read, leaving in `error` the errno of a read
// that failed (0 when the reading stopped only at the end of the file).
std::size_t read_into(int fd, char* buffer, std::size_t count, int& error);
// The same, without the reason.
inline std::size_t read_into(int fd, char* buffer, std::size_t count) {
  int error = 0;
  return read_into(fd, buffer, count, error);
}
// The same, into a string of the bytes read.
inline std::string read_up_to(int fd, std::size_t count) {
  std::string data(count, '\0');
  data.resize(read_into(fd, data.data(), count));
  return data;
}

// Up to `count` bytes from `offset` of the file, whatever its position, which
// stays where it was; fewer only at the end of the file or on an error,
// leaving in `error` the errno of a read that failed (0 when the reading
// stopped only at the end of the file).
std::string read_at(int fd, std::uint64_t offset, std::size_t count, int& error);
// The same, without the reason.
inline std::string read_at(int fd, std::uint64_t offset, std::size_t count) {
  int error = 0;
  return read_at(fd, offset, count, error);
}

// The same into the caller's `buffer` of at least `count` bytes, one read
// (a short count is no error): the number of bytes read, or nothing on an
// error other than an interrupted call, which is tried again.
std::optional<std::size_t> read_once_at(int fd, std::uint64_t offset, char* buffer,
                                        std::size_t count);

// Moves the position of `fd` to `offset`, or on by `count` bytes.
bool seek_to(int fd, std::uint64_t offset);
bool seek_by(int fd, std::uint64_t count);
// The current position of `fd`, and where its end is now.
std::optional<std::uint64_t> position_of(int fd);
std::optional<std::uint64_t> end_of(int fd);

// Cuts the file to `length` bytes, retrying interrupted calls.
bool truncate_to(int fd, std::uint64_t length);

// The file's length, or nothing when it cannot be told.
std::optional<std::uint64_t> file_length(int fd);

// What stands at a name or behind a descriptor.
enum class file_kind { regular, directory, fifo, device, symbolic_link, other };

// Which file it is, how long, and what kind. `device` and `inode` together
// name one file of the machine whatever path reaches it (on Windows the
// volume's serial number and the file's index, NTFS keeping both).
struct file_identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t length = 0;
  file_kind kind = file_kind::other;
  std::uint64_t links = 0;        // names it has; 0 once removed while still open
  std::uint64_t modified_ms = 0;  // last written, in milliseconds since 1970 UTC
};
std::optional<file_identity> identity_of(int fd);

// Whether a symbolic link at the name itself is looked at or followed.
enum class link_at_name { followed, looked_at };
// What stands at `path`, without opening it; nothing (errno telling why)
// when nothing can be found there.
std::optional<file_identity> identity_at(const std::string& path,
                                         link_at_name link = link_at_name::followed);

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
  shared_mapping(shared_mapping&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)),
        length_(std::exchange(other.length_, 0)),
        file_(std::exchange(other.file_, nullptr)) {}
  shared_mapping& operator=(shared_mapping&& other) noexcept {
    if (this != &other) {
      unmap();
      bytes_ = std::exchange(other.bytes_, nullptr);
      length_ = std::exchange(other.length_, 0);
      file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
  }
  ~shared_mapping() { unmap(); }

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
  // The file's own handle where the system flushes a mapping's bytes to
  // disk through it (Windows); unused on POSIX.
  void* file_ = nullptr;
};

// Gives `from` the name `to`, replacing a file there, at once for every
// program (a program that holds the replaced file keeps reading it).
bool rename_replacing(const std::string& from, const std::string& to);
// Gives the file at `existing` a second name `added`; fails with EEXIST when
// something stands there (the way to place a file under a new name without
// ever replacing one).
bool link_new_name(const std::string& existing, const std::string& added);
// Removes the name `path` (a program that holds the file keeps it).
bool remove_file(const std::string& path);
// Whether another program can rename, replace or remove a file while this
// one holds it open, the name going free at once (POSIX). On Windows it
// cannot be relied on: a rename onto a file held open fails there, and a
// removed file keeps its name until its last handle closes (only the newest
// file systems and the callers that ask for it do otherwise). A file that a
// host may rotate is not kept open between uses where this is false.
bool held_files_free_their_names();
// Makes the folder `path` (its parent must exist), with `mode` less the
// umask on POSIX (Windows has no modes: the folder takes its parent's access).
bool make_folder(const std::string& path, unsigned mode = 0755);

// Calls `each` with the name of every entry of the folder `path` but "."
// and "..", in the folder's order, until `each` gives false. False (errno
// telling why) when the folder cannot be read.
bool for_each_in_folder(const std::string& path,
                        const std::function<bool(std::string_view name)>& each);

// Flushes to the disk what was written to the file, with everything about it
// (flush_file) or with what reading it back needs (flush_file_data), retrying
// interrupted calls.
bool flush_file(int fd);
bool flush_file_data(int fd);
// Flushes the entries of the folder `path`, so that a file made new or
// renamed there stays after a crash.
bool flush_folder(const std::string& path);
// Flushes everything written to the file system that holds `fd`, at once,
// where the system lets a program do that (file_system_flush_available).
bool flush_file_system(int fd);
bool file_system_flush_available();

// The advisory lock among our programs: an exclusive lock on the file of
// `fd`, tried without waiting; it goes when the descriptor is closed. On
// Windows it is a lock on one byte far past any data, so that a program that
// takes no lock (a host collecting its files) can still read all of them.
enum class lock_attempt {
  locked,
  held,         // another descriptor holds it (in this program or another)
  unsupported,  // the file system keeps no such locks
};
lock_attempt try_lock(int fd);
// Gives up the lock of `fd` before the descriptor is closed.
void unlock(int fd);

// The size of a page of memory: what a write that a signal stops can have
// written is a whole number of them.
std::uint64_t page_size();

// Where a write to a file that a kill stops can have stopped: only between
// pages on POSIX systems (a signal is taken between them), anywhere on
// Windows (a process ended from outside stops where it is).
enum class torn_writes { between_pages, anywhere };
torn_writes where_writes_tear();

}  // namespace tolvar
