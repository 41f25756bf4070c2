#pragma once
// Whole files: the game registry, the systems lists and the text file of a
// game update are read whole; the work file of a codec pass is written whole
// and read back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame/files.h"
#include "frame/messages.h"

namespace tolvar {

// The file's bytes, all of them, however long the file is. A file that cannot
// be opened (for reading only: the program never writes the files it reads
// whole) is reported as "LFF", a file whose contents find no memory as "LFM",
// one that is no regular file or whose read fails or falls short as "LFR"
// with the system's reason; each is logged and echoed, and the result is then
// nothing. An empty file gives an empty text, not nothing.
std::optional<std::string> read_whole_file(const std::string& path);

// The same, reading no more than `limit` bytes of the file: for a file whose
// valid contents cannot be longer, so that memory stays bounded whatever it
// holds.
std::optional<std::string> read_whole_file(const std::string& path, std::size_t limit);

// A file's bytes in memory that is never cleared first: the registry and the
// systems lists are read whole at every lookup, and zeroing a buffer only to
// read over it would cost as much as the scan that follows.
class file_bytes {
 public:
  file_bytes() = default;
  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }

  // Reads up to `count` bytes from `fd`'s position into fresh memory; fewer
  // at the end of the file or on an error, leaving in `error` the errno of a
  // read that failed, or 0 when the reading stopped only at `count` or at
  // the end of the file. Throws std::bad_alloc when no memory can be had.
  static file_bytes read_from(int fd, std::size_t count, int& error);

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// A whole read of one of the program's own files, every step checked: a
// failed open, fstat or read, a file that is no regular file (a FIFO, a
// device, a directory) and a read that ends before the file's length are
// each a failure of their own, never an empty or shorter file.
enum class read_failure {
  none,
  missing,      // no file at the path
  cannot_open,  // it exists but cannot be opened (a permission)
  no_memory,
  read_error,  // fstat or read failed, it is no regular file, or it ended early
};
struct whole_file_read {
  file_bytes bytes;
  read_failure failure = read_failure::none;
  std::string reason;  // the system's reason, for every failure but no_memory
  bool ok() const { return failure == read_failure::none; }
};

// Reads up to `limit` bytes of the file at `path`, opened for reading only
// and without waiting (a FIFO in its place never holds the run). Logs
// nothing.
whole_file_read read_own_file(const std::string& path, std::size_t limit = SIZE_MAX);

// The same, leaving the file it opened in `file` (for a caller that keeps
// it, frame/file_cache.h).
whole_file_read read_own_file(const std::string& path, unique_fd& file,
                              std::size_t limit = SIZE_MAX);

// The same for a file that the caller has just opened (it stands at its
// start: asking costs a call that every lookup would pay).
whole_file_read read_open_own_file(int fd, std::size_t limit = SIZE_MAX);

// Logs the failure of a read of `path` as the program's runs report it:
// "LFF" for a missing file, "LFM" for no memory, "LFR" with the reason for
// the rest; with `unreadable` set to end_run, an "LFR" ends the run (a
// broadcast must never go to part of its list).
enum class unreadable_file { go_on, end_run };
void log_read_failure(const std::string& path, const whole_file_read& read,
                      unreadable_file unreadable = unreadable_file::go_on);

// The bytes of a work file or the like read into a string: up to `limit`
// bytes of the open `fd`, with `error` telling why not all came.
struct checked_read {
  std::string bytes;
  std::string error;  // empty when every byte to the file's length (or the limit) came
};
checked_read read_checked(int fd, std::size_t limit);

// At most `limit` bytes from the start of the file at `path`, opened for
// reading only: for a file that is only read and whose valid contents are
// bounded (the text file of a game update). Nothing is logged: when the file
// cannot be opened or read, the result is nothing and `why` says what failed
// and the reason ("is a directory", or the system's words).
std::optional<std::string> read_file_start(const std::string& path, std::size_t limit,
                                           failure_detail& why);

// Creates `path`, or empties it, and writes `data` into it. Nothing is logged;
// the result tells whether every byte was written, for a caller that must not
// go on with a cut file.
bool write_new_file(const std::string& path, std::string_view data);

// For programs that look at a node's files from outside (the tools, the
// tests): every byte of the file, or nothing when it cannot be opened for
// reading. Nothing is logged.
std::optional<std::string> read_file_bytes(const std::string& path);

// Replaces `path` with `data` as a whole: written to a new file beside it,
// then renamed over it, so that a reader sees the old file or the new one and
// never a part. False, with `path` as it was, when any step fails.
bool replace_file(const std::string& path, std::string_view data);

}  // namespace tolvar
