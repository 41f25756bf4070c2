#include "frame/event_log.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "frame/console.h"
#include "frame/files.h"
#include "frame/host_config.h"
#include "frame/journal.h"
#include "frame/run_end.h"

namespace tolvar {
namespace {

enum class log_append { opened, open_failed };

// The log as this run holds it open between entries, and the path and file
// it was opened as.
struct held_log {
  std::string path;
  unique_fd file;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;  // whether its identity could be told
};
held_log held;

// The log at `path`, open for appending. The descriptor of the last entry
// serves while the path still names that file: a log renamed (rotated),
// removed or replaced between two entries is noticed by its identity, and
// the next entry goes to the file at the path, made anew when it is gone, as
// when every entry opened the log. An identity cannot come back to another
// file meanwhile, since the held descriptor keeps the old file's inode in
// use. Opened for reading and writing, as the host's own programs open it: a
// log that cannot be read counts as one that cannot be opened. Opened
// without waiting, so that a FIFO in its place never holds the run.
int log_at(const std::string& path) {
  if (held.file.valid() && held.known && held.path == path) {
    std::optional<file_identity> named = identity_at(path);
    if (named && named->device == held.device && named->inode == held.inode) {
      return held.file.get();
    }
  }
  held.file = open_file(path, open_flags::read_write | open_flags::append | open_flags::create |
                                  open_flags::nonblocking);
  if (!held.file.valid()) return -1;
  std::optional<file_identity> opened = identity_of(held.file.get());
  held.path = path;
  // A log whose identity cannot be told is opened again for every entry.
  held.known = opened.has_value();
  held.device = opened ? opened->device : 0;
  held.inode = opened ? opened->inode : 0;
  return held.file.get();
}

}  // namespace

void close_kept_log() {
  held.file.close();
  held.known = false;
}

namespace {

// A log entry is one write to a file opened for appending: the kernel puts
// each such write whole at the end, so entries of concurrent runs never mix
// and no lock is needed. A write that falls short (a full disk) would leave
// part of an entry; it is cut back when the log still ends with it, under
// the lock, so that a concurrent run's entry that came after it is never
// cut. Failed writes go unnoticed otherwise: every other message must still
// be shown, and the run go on.
log_append append_to_log(const std::string& path, std::string_view entry) {
  int log = log_at(path);
  if (log < 0) return log_append::open_failed;
  std::size_t written = write_up_to(log, entry);
  if (written != 0 && written < entry.size() && try_lock(log) == lock_attempt::locked) {
    std::optional<std::uint64_t> ours = position_of(log);
    std::optional<std::uint64_t> end = end_of(log);
    if (ours && ours == end) (void)truncate_to(log, *ours - written);
    // Taken only for the cut: the log is left unlocked for the host.
    unlock(log);
  }
  // Where a held log would hinder the host's rotation, each entry opens it.
  if (!held_files_free_their_names()) close_kept_log();
  return log_append::opened;
}

// Whether this run's last entry in the log, and its last text on the
// console, stopped without a line end.
bool log_line_open = false;
bool console_line_open = false;

bool leaves_line_open(std::string_view entry, bool open_before) {
  return entry.empty() ? open_before : entry.back() != '\n';
}

}  // namespace

void log_event(std::string_view code, std::string_view text, std::uint16_t flags) {
  // Laid out for every entry in memory kept for the run. An entry logged
  // from within this one (the abort line) lays out the same path again,
  // after this one's last use of it.
  static std::string log_path;
  const std::string& path = config_path(config_directory::log, LOG_FILE_NAME, log_path);

  // Only an error entry is built anew: every other entry is the text itself.
  std::string error_entry;
  std::string_view entry = text;
  if (flags & LOG_ERROR) {
    error_entry.reserve(ERROR_PREFIX_OPEN.size() + code.size() + ERROR_PREFIX_CLOSE.size() +
                        text.size());
    error_entry.append(ERROR_PREFIX_OPEN).append(code).append(ERROR_PREFIX_CLOSE).append(text);
    entry = error_entry;
  }

  if ((flags & LOG_OWN_LINE) && log_line_open) {
    // Its line end is written as every entry is; a log that cannot be opened
    // is found by the entry itself below.
    if (append_to_log(path, LINE_END) == log_append::opened) log_line_open = false;
  }
  errno = 0;
  if (append_to_log(path, entry) == log_append::open_failed) {
    // What the console cannot say (its text is the host's), standard error
    // and the journal do: which log, and why.
    failure_detail detail = system_failure("cannot open the log '" + path + "'", errno);
    error_console_write("tolvar: " + detail_text(detail) + "\n");
    journal_message("", LOG_UNUSABLE_TEXT, detail_text(detail));
    console_write(std::string(LOG_UNUSABLE_TEXT).append(LINE_END));
    end_run_fatally();
  }
  log_line_open = leaves_line_open(entry, log_line_open);
  if (flags & LOG_ECHO) {
    if ((flags & LOG_OWN_LINE) && console_line_open) console_write(LINE_END);
    console_write(entry);
    console_line_open = leaves_line_open(entry, console_line_open);
  }
  if (flags & LOG_ABORT) {
    std::string abort_line = std::string(ABORT_TEXT).append(LINE_END);
    console_write(abort_line);
    log_event("", abort_line, 0);
    end_run_fatally();
  }
}

}  // namespace tolvar
