#include "frame/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "frame/append.h"
#include "frame/child_process.h"
#include "frame/clock.h"
#include "frame/console.h"
#include "frame/files.h"
#include "frame/host_config.h"
#include "frame/journal_reader.h"
#include "frame/locks.h"
#include "frame/node_folder.h"
#include "frame/run_end.h"
#include "frame/utc_time.h"
#include "frame/version.h"

namespace tolvar {
namespace {

// How far back the run number is looked for: the lines of the runs that
// began last, however many events the runs beside them wrote.
constexpr std::size_t RUN_NUMBER_LOOKBACK = 64 * 1024;
// Rotations one line may meet while runs beside it rotate too.
constexpr int ROTATION_ATTEMPTS = 4;

struct journal_state {
  bool open = false;
  std::string path;
  run_mode mode = run_mode::usage;
  std::uint64_t run = 0;
  std::int64_t pid = 0;
  bool writing = false;  // a line is being written: nothing it logs comes back here
};

journal_state journal;

// The journal could not be written: said once, and the run goes on without it.
void give_up(std::string_view reason) {
  if (!journal.open) return;
  journal.open = false;
  std::string line = "tolvar: cannot write the journal '" + journal.path +
                     "': " + std::string(reason) + "; the run goes on without it\n";
  error_console_write(line);
}

// The highest run number in the last lines of the journal at `path`, or of
// its old part when it is empty.
std::uint64_t last_run_number(const std::string& path) {
  for (const std::string& part : {path, path + JOURNAL_OLD_PART_SUFFIX}) {
    std::uint64_t passed_over = 0;
    int error = 0;
    std::optional<std::string> tail =
        read_journal_tail(part, RUN_NUMBER_LOOKBACK, passed_over, error);
    // An empty part leaves the number to the old one.
    if (!tail || (tail->empty() && passed_over == 0)) continue;
    return highest_run_number(*tail);
  }
  return 0;
}

std::string errno_reason(int error) { return error != 0 ? std::strerror(error) : "unknown reason"; }

// Appends the line that `build` lays out, under the journal's lock; the run
// number is drawn there, the first time.
template <typename Build>
void append_line(const Build& build) {
  if (!journal.open || journal.writing) return;
  journal.writing = true;
  struct writing_done {
    ~writing_done() { journal.writing = false; }
  } done;
  append_setup setup;
  setup.waiter = lock_waiter::unlogged_run;
  setup.flushed_at_run_end = false;
  for (int attempt = 0; attempt < ROTATION_ATTEMPTS; ++attempt) {
    errno = 0;
    locked_file file(journal.path, setup);
    if (file.state() == append_result::lock_timed_out) {
      return give_up("another program held it locked for the whole wait");
    }
    if (file.state() != append_result::appended) return give_up(errno_reason(errno));
    // A run that rotated the journal while this one waited for its lock
    // left the old part under this name's former file: take the new one.
    std::optional<file_identity> named = identity_at(journal.path);
    if (!named || named->inode != file.inode() || named->device != file.device()) {
      continue;
    }
    if (journal.run == 0) journal.run = last_run_number(journal.path) + 1;
    std::string line = build();
    if (file.length() > 0 && file.length() + line.size() > JOURNAL_SIZE_LIMIT) {
      std::string old_part = journal.path + JOURNAL_OLD_PART_SUFFIX;
      if (!retry_while_busy(
              journal.path, [&] { return rename_replacing(journal.path, old_part); },
              lock_waiter::unlogged_run)) {
        return give_up("cannot rotate it to '" + old_part + "': " + errno_reason(errno));
      }
      continue;
    }
    errno = 0;
    if (file.append(line) != append_result::appended) {
      return give_up("a line could not be written whole (" + errno_reason(errno) + ")");
    }
    return;
  }
  give_up("it was rotated again and again while this run waited for it");
}

}  // namespace

std::string_view run_mode_name(run_mode mode) {
  switch (mode) {
    case run_mode::send:
      return "send";
    case run_mode::receive:
      return "receive";
    case run_mode::usage:
      break;
  }
  return "usage";
}

std::string journal_string(std::string_view bytes) {
  std::string quoted = "\"";
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        quoted += "\\\"";
        continue;
      case '\\':
        quoted += "\\\\";
        continue;
      case '\n':
        quoted += "\\n";
        continue;
      case '\r':
        quoted += "\\r";
        continue;
      case '\t':
        quoted += "\\t";
        continue;
    }
    if (byte >= 0x20 && byte < 0x7f) {
      quoted += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
      quoted += escaped;
    }
  }
  quoted += '"';
  return quoted;
}

void journal_fields::name(std::string_view name) {
  laid_out_ += ',';
  laid_out_ += journal_string(name);
  laid_out_ += ':';
}

journal_fields& journal_fields::text(std::string_view name, std::string_view value) {
  this->name(name);
  laid_out_ += journal_string(value.substr(0, std::min(value.size(), JOURNAL_TEXT_LIMIT)));
  return *this;
}

journal_fields& journal_fields::number(std::string_view name, std::uint64_t value) {
  this->name(name);
  laid_out_ += std::to_string(value);
  return *this;
}

journal_fields& journal_fields::null(std::string_view name) {
  this->name(name);
  laid_out_ += "null";
  return *this;
}

std::string journal_line(std::uint64_t milliseconds, std::uint64_t run, std::int64_t pid,
                         run_mode mode, std::string_view event, const journal_fields& fields) {
  std::string line = "{\"time\":\"" + iso_utc_time(milliseconds) +
                     "\",\"run\":" + std::to_string(run) + ",\"pid\":" + std::to_string(pid) +
                     ",\"mode\":\"" + std::string(run_mode_name(mode)) +
                     "\",\"event\":" + journal_string(event);
  line += fields.laid_out();
  line += "}\n";
  return line;
}

std::string journal_path(std::string_view data_dir) {
  return node_folder(data_dir) + JOURNAL_FILE_NAME;
}

void journal_begin_run(run_mode mode, const std::vector<std::string>& args) {
  std::optional<host_config> config = read_host_config();
  if (!config) return;
  journal = journal_state{};
  journal.path = journal_path(config->data_dir);
  journal.mode = mode;
  journal.pid = own_process_id();
  journal.open = true;
  if (int error = ensure_folder(node_folder(config->data_dir)); error != 0) {
    return give_up("its folder cannot be made (" + errno_reason(error) + ")");
  }
  std::string command;
  for (const std::string& arg : args) command += (command.empty() ? "" : " ") + arg;
  journal_event(EVENT_RUN_START,
                journal_fields().text("version", VERSION).text("command", command));
}

void journal_event(std::string_view event, const journal_fields& fields) {
  append_line([&] {
    return journal_line(current_clock().now_utc_milliseconds(), journal.run, journal.pid,
                        journal.mode, event, fields);
  });
}

void journal_message(std::string_view code, std::string_view text, std::string_view detail) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  journal_event(EVENT_MESSAGE,
                journal_fields().text("code", code).text("text", text).text("detail", detail));
}

void journal_end_run(int status, int signal) {
  try {
    journal_event(EVENT_RUN_END, journal_fields()
                                     .number("status", static_cast<std::uint64_t>(status))
                                     .number("signal", static_cast<std::uint64_t>(signal)));
  } catch (const run_ended&) {
    // A signal during the wait for the journal's lock: the run ends as it was
    // going to, without its last line.
  }
  journal.open = false;
}

std::uint64_t journal_run_number() { return journal.open ? journal.run : 0; }

}  // namespace tolvar
