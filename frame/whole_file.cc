/*
 * Reads files whole or up to a limit, and writes or replaces them whole. The checked reads build
 * on each other: read_own_file opens the path, read_open_own_file checks the kind and the length
 * and reads, and the outcome travels in a whole_file_read. read_whole_file adds the logging and a
 * copy into a string, while read_checked reduces the outcome to bytes and an error text.
 * read_file_start, read_file_bytes and the two writers work on their own and leave reporting to
 * their callers.
 */
#include "frame/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "frame/child_process.h"
#include "frame/files.h"
#include "frame/locks.h"
#include "frame/messages.h"

namespace tolvar {

std::optional<std::string> read_whole_file(const std::string& path) {
  // With the largest possible limit, the file's own length decides how much is read.
  return read_whole_file(path, SIZE_MAX);
}

std::optional<std::string> read_whole_file(const std::string& path, std::size_t limit) {
  whole_file_read read = read_own_file(path, limit);
  if (!read.ok()) {
    log_read_failure(path, read);
    return std::nullopt;
  }
  // The bytes are held twice during this copy, so it can run out of memory although the read
  // succeeded; both exceptions lead to the LFM report below.
  try {
    return std::string(read.bytes.view());
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // The first copy is released before logging.
  read.bytes = file_bytes();
  read.failure = read_failure::no_memory;
  log_read_failure(path, read);
  return std::nullopt;
}

// The buffer is left uninitialised, so only the first size_ bytes, those that really came, may be
// looked at.
file_bytes file_bytes::read_from(int fd, std::size_t count, int& error) {
  file_bytes read;
  read.data_.reset(new char[count]);
  read.size_ = read_into(fd, read.data_.get(), count, error);
  return read;
}

// The descriptor stays the caller's: it is not closed here, and reading starts at its present
// position.
whole_file_read read_open_own_file(int fd, std::size_t limit) {
  whole_file_read read;
  std::optional<file_identity> info = identity_of(fd);
  if (!info) {
    read.failure = read_failure::read_error;
    read.reason = std::strerror(errno);
    return read;
  }
  if (info->kind != file_kind::regular) {
    read.failure = read_failure::read_error;
    read.reason =
        info->kind == file_kind::directory ? "it is a directory" : "it is no regular file";
    return read;
  }
  // Compared in 64 bits before narrowing, so the result fits size_t. A file of 5000 bytes with a
  // limit of 4096 gives 4096 and counts as a success: the result does not tell that more was
  // there.
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(info->length, limit));
  int error = 0;
  try {
    read.bytes = file_bytes::read_from(fd, wanted, error);
  } catch (const std::bad_alloc&) {
    read.failure = read_failure::no_memory;
    return read;
  }
  // A file that ends before its length said was cut while it was read:
  // what came is not the file.
  if (error != 0 || read.bytes.size() < wanted) {
    read.failure = read_failure::read_error;
    read.reason = error != 0 ? std::strerror(error)
                             : "it ended after " + std::to_string(read.bytes.size()) + " of its " +
                                   std::to_string(wanted) + " bytes";
    // Dropped only after the reason was built from its size; no caller gets part of a file along
    // with a failure.
    read.bytes = file_bytes();
  }
  return read;
}

whole_file_read read_own_file(const std::string& path, std::size_t limit) {
  unique_fd file;
  return read_own_file(path, file, limit);
}

// Whatever `file` held before is replaced, also when the open fails; on success it stays open
// after the read.
whole_file_read read_own_file(const std::string& path, unique_fd& file, std::size_t limit) {
  file = open_file(path, open_flags::read_only | open_flags::nonblocking);
  if (!file.valid()) {
    whole_file_read read;
    // A missing file is told apart from one that cannot be opened because log_read_failure reports
    // them by different codes.
    read.failure = errno == ENOENT ? read_failure::missing : read_failure::cannot_open;
    read.reason = std::strerror(errno);
    return read;
  }
  return read_open_own_file(file.get(), limit);
}

void log_read_failure(const std::string& path, const whole_file_read& read,
                      unreadable_file unreadable) {
  switch (read.failure) {
    case read_failure::none:
      return;
    case read_failure::missing:
      log_message<message_code::LFF>(failure_detail{"cannot open '" + path + "'", read.reason});
      return;
    case read_failure::no_memory:
      log_message<message_code::LFM>(failure_detail{"cannot hold '" + path + "' in memory", ""});
      return;
    case read_failure::cannot_open:
    case read_failure::read_error:
      // Only these two failures heed end_run; a missing file or a lack of memory is logged the
      // same way with either setting.
      if (unreadable == unreadable_file::end_run) log_fatal<message_code::LFR>(path, read.reason);
      log_message<message_code::LFR>(path, read.reason);
      return;
  }
}

checked_read read_checked(int fd, std::size_t limit) {
  checked_read read;
  whole_file_read whole = read_open_own_file(fd, limit);
  if (!whole.ok()) {
    // A lack of memory carries no reason of its own, so a text is supplied: an empty `error` would
    // read as success.
    read.error = whole.failure == read_failure::no_memory ? "no memory for it" : whole.reason;
    return read;
  }
  read.bytes = std::string(whole.bytes.view());
  return read;
}

std::optional<std::string> read_file_start(const std::string& path, std::size_t limit,
                                           failure_detail& why) {
  unique_fd file = open_file(path, open_flags::read_only | open_flags::nonblocking);
  if (!file.valid()) {
    why = system_failure("cannot open '" + path + "'", errno);
    return std::nullopt;
  }
  std::optional<file_identity> info = identity_of(file.get());
  if (!info) {
    why = system_failure("cannot look at '" + path + "'", errno);
    return std::nullopt;
  }
  if (info->kind == file_kind::directory) {
    why = {"cannot read '" + path + "'", "is a directory"};
    return std::nullopt;
  }
  // read_up_to hands back only bytes, so errno is what tells a failed read from the end of the
  // file; a value left by an earlier call would be mistaken for a failure.
  errno = 0;
  std::string bytes = read_up_to(file.get(), limit);
  if (errno != 0 && errno != EINTR && bytes.size() < limit) {
    why = system_failure("cannot read '" + path + "'", errno);
    return std::nullopt;
  }
  return bytes;
}

// The old contents are gone once the open succeeds, so a false after that can leave an empty or
// cut file.
bool write_new_file(const std::string& path, std::string_view data) {
  unique_fd file =
      open_file(path, open_flags::write_only | open_flags::create | open_flags::truncate);
  if (!file.valid()) return false;
  return write_in_full(file.get(), data);
}

std::optional<std::string> read_file_bytes(const std::string& path) {
  unique_fd file = open_file(path, open_flags::read_only);
  if (!file.valid()) return std::nullopt;
  std::optional<std::uint64_t> length = file_length(file.get());
  if (!length) return std::nullopt;
  // The length is only the first portion to ask for; the loop below goes on until a read brings
  // nothing.
  std::string bytes = read_up_to(file.get(), static_cast<std::size_t>(*length));
  // A file that grows while it is read is read to its end.
  std::string more;
  while (!(more = read_up_to(file.get(), 65536)).empty()) bytes += more;
  return bytes;
}

bool replace_file(const std::string& path, std::string_view data) {
  // Beside the target, so that the rename stays within one file system; the process id keeps
  // programs replacing the same file apart.
  std::string temporary = path + ".new-" + std::to_string(own_process_id());
  unique_fd file = open_file(
      temporary, open_flags::write_only | open_flags::create | open_flags::exclusive, 0666);
  // With `exclusive`, a file already at the temporary name makes the open fail, and it is left
  // alone because this return comes before the removal below.
  if (!file.valid()) return false;
  // The order matters: the data is flushed before the rename, so the name never leads to contents
  // still unwritten, and closed, since Windows may refuse to rename an open file. The first step
  // that fails skips the rest and the rename.
  bool written = write_in_full(file.get(), data) && flush_file(file.get()) && file.close();
  // A program that holds the file without sharing its removal refuses the
  // replacement for as long as it holds it, as a lock would.
  if (!written ||
      !retry_while_busy(
          path, [&] { return rename_replacing(temporary, path); }, lock_waiter::unlogged_run)) {
    (void)remove_file(temporary);
    return false;
  }
  return true;
}

}  // namespace tolvar
