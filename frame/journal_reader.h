#pragma once
// Reading the journal of events back (frame/journal.h writes it): its lines
// as entries, and the runs they make, for the tools that tell a sysop when
// each run happened and how it ended.
//
// A line is read only as the journal writes it: one flat JSON object whose
// values are strings, whole numbers or null. A line that is not (cut off by
// a full disk before the write was cut back, or written by hand) is passed
// over and counted. The old part and the current journal are read as one
// text, the old part first; the runs are ordered by their first line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/journal.h"

namespace tolvar {

struct journal_value {
  enum class kind { text, number, null };
  kind type = kind::null;
  std::string text;  // a text's bytes, its escapes undone
  std::uint64_t number = 0;
};

struct journal_entry {
  std::uint64_t time = 0;  // milliseconds since 1970-01-01 00:00:00 UTC
  std::string time_text;   // as written
  std::uint64_t run = 0;
  std::int64_t pid = 0;
  std::string mode;
  std::string event;
  // Every field of the line, the five above included, in the line's order.
  std::vector<std::pair<std::string, journal_value>> fields;

  // The field called `name`, or nothing.
  const journal_value* field(std::string_view name) const;
  // The field's text, or "" when it is missing or no text.
  std::string text(std::string_view name) const;
};

// The journal's text as its readers take it: the old part, then the
// journal itself, each no more than its last JOURNAL_READ_LIMIT bytes (from
// the first whole line in them), so that memory stays bounded whatever
// stands at those names.
inline constexpr std::uint64_t JOURNAL_READ_LIMIT = 4 * JOURNAL_SIZE_LIMIT;

struct journal_text {
  std::string text;
  bool found = false;             // the journal itself could be read
  int error = 0;                  // why not, when it could not
  std::uint64_t passed_over = 0;  // bytes in front of the limit, not read
};

journal_text read_journal_text(const std::string& path);

// The last `limit` bytes of the file at `path`, from its first whole line,
// adding to `passed_over` the bytes before them; nothing when it cannot be
// opened (`error` telling why).
std::optional<std::string> read_journal_tail(const std::string& path, std::uint64_t limit,
                                             std::uint64_t& passed_over, int& error);

// The entry of one line (without its LF), or nothing when the line is not
// one the journal writes.
std::optional<journal_entry> parse_journal_line(std::string_view line);

// Every entry of `text`, in order; `unreadable` (when given) counts the
// lines passed over.
std::vector<journal_entry> read_journal_entries(std::string_view text,
                                                std::size_t* unreadable = nullptr);

// The entry laid out again as one JSON object (without a line end), its
// fields in their order: the line as the journal holds it.
std::string journal_entry_json(const journal_entry& entry);

// The highest run number among the lines of `text`, 0 when none has one:
// what a new run draws its number from. Only the front of each line is
// looked at, where the journal writes "run", so that a run's start does not
// read every line it passes.
std::uint64_t highest_run_number(std::string_view text);

struct journal_run {
  std::uint64_t run = 0;
  std::int64_t pid = 0;
  std::string mode;
  std::uint64_t start = 0;            // the time of its first line
  std::uint64_t end = 0;              // the time of its last line
  bool ended = false;                 // its "run_end" is there
  std::uint64_t status = 0;           // from "run_end"
  std::uint64_t signal = 0;           // from "run_end"
  std::string command;                // from "run_start"
  std::vector<journal_entry> events;  // every line of the run, in order
};

// The runs of `entries`, each named by its run number and process id, in
// the order their first lines stand.
std::vector<journal_run> journal_runs(const std::vector<journal_entry>& entries);

}  // namespace tolvar
