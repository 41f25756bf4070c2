#pragma once
// The journal of events: the node's own dated record of every run, for the
// sysop who must tell when a failure happened, which run it belonged to and
// what it concerned. NETDAT0.LOG keeps the host's fixed texts and no dates;
// the journal keeps, beside it, the moment, the run and the detail of each
// event. No host, peer or game reads it.
//
// It lies in the node's folder (frame/node_folder.h) as JOURNAL.JSONL, JSON
// Lines: one object per line, LF ended, every value a string, a whole
// number or null, so that any JSON tool reads it. Every line begins with
//
//   "time"   the moment in UTC, "2026-12-22T11:21:56.123Z"
//   "run"    the run's number: one more than the highest run number in the
//            journal's last lines when the run began, 1 in a new journal;
//            with "pid" it names the run, even where two runs that began
//            together drew the same number
//   "pid"    the run's process id
//   "mode"   "send", "receive" or "usage" (a run shown the usage text)
//   "event"  one of the names below
//
// and the event's own fields follow (journal_fields). Each line is built
// whole and appended by frame/append.h, under the journal's lock (a bounded
// wait): a line is there whole or not at all, and lines of concurrent runs
// never mix. Before a line that would take the journal past
// JOURNAL_SIZE_LIMIT, the journal is renamed to JOURNAL.JSONL.1 (the old
// part, kept once: an older one goes) and a new one begun, under the same
// lock; a run that waited on the old file meanwhile takes the new one.
//
// The journal is for people, never a reason to lose a packet: when it
// cannot be written, the run goes on without it and says so once on
// standard error.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar {

inline constexpr const char* JOURNAL_FILE_NAME = "JOURNAL.JSONL";
// The old part: the journal as it stood when it was last rotated.
inline constexpr const char* JOURNAL_OLD_PART_SUFFIX = ".1";
// A journal is rotated before it grows past this many bytes, so that the
// two parts together hold at most twice this.
inline constexpr std::uint64_t JOURNAL_SIZE_LIMIT = 1024 * 1024;
// The longest value of a text field: a detail, a path or a command line
// longer than this is cut, so that every line stays well within a page.
inline constexpr std::size_t JOURNAL_TEXT_LIMIT = 1024;

// The events, by their "event" value, and the fields each carries:
//   run_start  version, command
//   message    code, text, detail
//   appended   file, offset, bytes, to_node (or list and nodes), game, request
//   inbound    file, size, device, inode, modified, sha256
//   received   packets, delivered, not_delivered, kept, joins_answered,
//              replies, passed_over, damaged_bytes
//   run_end    status, signal
inline constexpr std::string_view EVENT_RUN_START = "run_start";
inline constexpr std::string_view EVENT_MESSAGE = "message";
inline constexpr std::string_view EVENT_APPENDED = "appended";
inline constexpr std::string_view EVENT_INBOUND = "inbound";
inline constexpr std::string_view EVENT_RECEIVED = "received";
inline constexpr std::string_view EVENT_RUN_END = "run_end";

enum class run_mode { usage, send, receive };

// "usage", "send", "receive".
std::string_view run_mode_name(run_mode mode);

// The event's own fields, in the order they are added, laid out as JSON.
class journal_fields {
 public:
  journal_fields& text(std::string_view name, std::string_view value);
  journal_fields& number(std::string_view name, std::uint64_t value);
  journal_fields& null(std::string_view name);
  const std::string& laid_out() const { return laid_out_; }

 private:
  void name(std::string_view name);
  std::string laid_out_;
};

// `bytes` as a quoted JSON string: every byte outside printable ASCII as
// \u00HH, so that the line is plain ASCII whatever a remote node sent.
std::string journal_string(std::string_view bytes);

// A whole line of the journal, LF ended.
std::string journal_line(std::uint64_t milliseconds, std::uint64_t run, std::int64_t pid,
                         run_mode mode, std::string_view event, const journal_fields& fields);

// The journal's path in the node whose data directory is `data_dir`.
std::string journal_path(std::string_view data_dir);

// Begins the run's journal: finds the node's folder from CONFIG.DAT (no
// journal when it cannot be read: the run says so itself), makes it when
// missing, draws the run's number and writes "run_start". `args` is the
// command line, the program's name first.
void journal_begin_run(run_mode mode, const std::vector<std::string>& args);

// Writes one event of the run; nothing before journal_begin_run, or once
// the journal has failed.
void journal_event(std::string_view event, const journal_fields& fields);

// A coded message as it was logged (`text` without the error prefix; its
// line end is dropped) and what it concerned and why, when that is known.
void journal_message(std::string_view code, std::string_view text, std::string_view detail);

// Ends the run's journal with "run_end": its exit status and the signal
// that ended it (0 for none).
void journal_end_run(int status, int signal);

// The run's number, once the journal has begun; 0 without a journal.
std::uint64_t journal_run_number();

}  // namespace tolvar
