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

#include "frame/messages.h"

namespace tolvar {

// The file's bytes, all of them, however long the file is. A file that cannot
// be opened (for reading and writing) is reported as "LFF", a file whose
// contents find no memory as "LFM"; both are logged and echoed, and the result
// is then nothing. An empty file gives an empty text, not nothing.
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
  // at the end of the file or on an error. Throws std::bad_alloc when no
  // memory can be had.
  static file_bytes read_from(int fd, std::size_t count);

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// read_whole_file(path, limit), the bytes held in a file_bytes.
std::optional<file_bytes> read_whole_file_bytes(const std::string& path,
                                                std::size_t limit = SIZE_MAX);

// The same for a file that the caller has opened (for reading and writing,
// as read_whole_file opens it), from its current position: the length comes
// from the open file, and "LFM" is logged when there is no memory for it.
std::optional<file_bytes> read_open_file_bytes(int fd, std::size_t limit = SIZE_MAX);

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
