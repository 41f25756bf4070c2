/*
 * Reads the journal back, from the bytes of its two parts to entries and then to runs. Text passes
 * from read_journal_text, which joins the tails of the old and the current part, through
 * read_journal_entries, which has parse_journal_line take each line apart, to journal_runs, which
 * groups the entries by run. The helpers that parse take a view by reference and remove what they
 * have read from its front, so each starts where the last one stopped. highest_run_number stands
 * apart from that path: it scans raw text for the run that is about to draw its number.
 */
#include "frame/journal_reader.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include "frame/files.h"
#include "frame/journal.h"
#include "frame/utc_time.h"

namespace tolvar {
namespace {

void skip_blanks(std::string_view& text) {
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted string at the front of `text`, its escapes undone. \u escapes
// above 0xff are written as UTF-8; the journal itself writes none.
std::optional<std::string> quoted(std::string_view& text) {
  // When this gives nothing, `text` may already be partly consumed, so a caller has to give up on
  // the line and not try another reading of it.
  if (text.empty() || text[0] != '"') return std::nullopt;
  text.remove_prefix(1);
  std::string value;
  while (!text.empty() && text[0] != '"') {
    char c = text[0];
    text.remove_prefix(1);
    if (c != '\\') {
      value += c;
      continue;
    }
    if (text.empty()) return std::nullopt;
    char escape = text[0];
    text.remove_prefix(1);
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        value += escape;
        break;
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case 't':
        value += '\t';
        break;
      case 'b':
        value += '\b';
        break;
      case 'f':
        value += '\f';
        break;
      case 'u': {
        if (text.size() < 4) return std::nullopt;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
          int digit = hex_digit(text[static_cast<std::size_t>(i)]);
          if (digit < 0) return std::nullopt;
          code = code * 16 + static_cast<unsigned>(digit);
        }
        text.remove_prefix(4);
        if (code < 0x100) {
          value += static_cast<char>(code);
        } else if (code < 0x800) {
          value += static_cast<char>(0xc0 | (code >> 6));
          value += static_cast<char>(0x80 | (code & 0x3f));
        } else {
          value += static_cast<char>(0xe0 | (code >> 12));
          value += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
          value += static_cast<char>(0x80 | (code & 0x3f));
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // The closing quote is missing, as in a line that was cut short.
  if (text.empty()) return std::nullopt;
  text.remove_prefix(1);
  return value;
}

std::optional<journal_value> value_at(std::string_view& text) {
  journal_value value;
  if (!text.empty() && text[0] == '"') {
    std::optional<std::string> string = quoted(text);
    if (!string) return std::nullopt;
    value.type = journal_value::kind::text;
    value.text = std::move(*string);
    return value;
  }
  if (text.substr(0, 4) == "null") {
    text.remove_prefix(4);
    return value;
  }
  std::size_t digits = 0;
  std::uint64_t number = 0;
  while (digits < text.size() && digits < 20 && text[digits] >= '0' && text[digits] <= '9') {
    number = number * 10 + static_cast<std::uint64_t>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  value.type = journal_value::kind::number;
  value.number = number;
  return value;
}

}  // namespace

// Gives nothing only when the file cannot be opened, and only then sets `error`. `passed_over` is
// added to, not set, so that one counter can serve both parts; the caller starts it at zero.
std::optional<std::string> read_journal_tail(const std::string& path, std::uint64_t limit,
                                             std::uint64_t& passed_over, int& error) {
  unique_fd file = open_file(path, open_flags::read_only);
  if (!file.valid()) {
    error = errno;
    return std::nullopt;
  }
  std::uint64_t length = file_length(file.get()).value_or(0);
  std::uint64_t from = length > limit ? length - limit : 0;
  std::string text = read_at(file.get(), from, static_cast<std::size_t>(length - from));
  if (from > 0) {
    // The cut can fall inside a line, so everything through the first line end goes. With 100
    // bytes and a limit of 40, reading starts at 60; a line end at index 9 drops 10 bytes and adds
    // 70 to passed_over. Without a line end, npos + 1 wraps to 0 and nothing is dropped.
    std::size_t first = std::min(text.size(), text.find('\n') + 1);
    text.erase(0, first);
    passed_over += from + first;
  }
  return text;
}

journal_text read_journal_text(const std::string& path) {
  journal_text read;
  // Not passed on: a journal that was never rotated has no old part. `found` and `error` speak of
  // the current part alone.
  int old_error = 0;
  std::optional<std::string> old_part = read_journal_tail(
      path + JOURNAL_OLD_PART_SUFFIX, JOURNAL_READ_LIMIT, read.passed_over, old_error);
  std::optional<std::string> current =
      read_journal_tail(path, JOURNAL_READ_LIMIT, read.passed_over, read.error);
  read.found = current.has_value();
  // The old part goes first, which keeps the lines in the order they were written.
  read.text = old_part.value_or("") + current.value_or("");
  return read;
}

// The first field of that name wins. The pointer leads into `fields` and holds only while they are
// unchanged.
const journal_value* journal_entry::field(std::string_view name) const {
  for (const auto& [field_name, value] : fields) {
    if (field_name == name) return &value;
  }
  return nullptr;
}

// A missing field and one that is not text both read as empty.
std::string journal_entry::text(std::string_view name) const {
  const journal_value* value = field(name);
  return value && value->type == journal_value::kind::text ? value->text : std::string();
}

// Accepts one flat object with nothing but blanks after it. Fields with unknown names are kept, in
// their order. Time, run, pid and event are required; a missing mode reads as empty.
std::optional<journal_entry> parse_journal_line(std::string_view line) {
  journal_entry entry;
  skip_blanks(line);
  if (line.empty() || line[0] != '{') return std::nullopt;
  line.remove_prefix(1);
  skip_blanks(line);
  bool first = true;
  while (!line.empty() && line[0] != '}') {
    if (!first) {
      if (line[0] != ',') return std::nullopt;
      line.remove_prefix(1);
      skip_blanks(line);
    }
    first = false;
    std::optional<std::string> name = quoted(line);
    skip_blanks(line);
    if (!name || line.empty() || line[0] != ':') return std::nullopt;
    line.remove_prefix(1);
    skip_blanks(line);
    std::optional<journal_value> value = value_at(line);
    if (!value) return std::nullopt;
    skip_blanks(line);
    entry.fields.emplace_back(std::move(*name), std::move(*value));
  }
  if (line.empty()) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks(line);
  if (!line.empty()) return std::nullopt;

  entry.time_text = entry.text("time");
  std::optional<std::uint64_t> time = parse_iso_utc_time(entry.time_text);
  const journal_value* run = entry.field("run");
  const journal_value* pid = entry.field("pid");
  if (!time || !run || run->type != journal_value::kind::number || !pid ||
      pid->type != journal_value::kind::number) {
    return std::nullopt;
  }
  entry.time = *time;
  entry.run = run->number;
  entry.pid = static_cast<std::int64_t>(pid->number);
  entry.mode = entry.text("mode");
  entry.event = entry.text("event");
  if (entry.event.empty()) return std::nullopt;
  return entry;
}

// Built from `fields` alone: a change to a member such as `run` does not show here. No line end is
// added.
std::string journal_entry_json(const journal_entry& entry) {
  std::string json = "{";
  for (const auto& [name, value] : entry.fields) {
    if (json.size() > 1) json += ',';
    json += journal_string(name) + ":";
    switch (value.type) {
      case journal_value::kind::text:
        json += journal_string(value.text);
        break;
      case journal_value::kind::number:
        json += std::to_string(value.number);
        break;
      case journal_value::kind::null:
        json += "null";
        break;
    }
  }
  return json + "}";
}

// Gives 0 when no line has a number, which makes the next run number 1. Lines are not parsed
// whole, so one damaged further on still counts.
std::uint64_t highest_run_number(std::string_view text) {
  // "time" and its value come first, then "run": its digits lie within the
  // first bytes of a line the journal wrote.
  constexpr std::string_view RUN_FIELD = ",\"run\":";
  // With a 24-character time the run field starts at index 34 and its digits at 41. Only the
  // field's name must lie within these bytes; the digits may run past them.
  constexpr std::size_t FRONT = 64;
  std::uint64_t highest = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::size_t at = line.substr(0, FRONT).find(RUN_FIELD);
    if (at == std::string_view::npos) continue;
    std::uint64_t number = 0;
    std::size_t digits = 0;
    // Nineteen digits always fit in 64 bits.
    for (std::size_t i = at + RUN_FIELD.size(); i < line.size() && digits < 19; ++i, ++digits) {
      if (line[i] < '0' || line[i] > '9') break;
      number = number * 10 + static_cast<std::uint64_t>(line[i] - '0');
    }
    highest = std::max(highest, number);
  }
  return highest;
}

// Empty lines are skipped uncounted. `unreadable` may be null; otherwise it is set to the count of
// refused lines.
std::vector<journal_entry> read_journal_entries(std::string_view text, std::size_t* unreadable) {
  std::vector<journal_entry> entries;
  std::size_t passed_over = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    if (std::optional<journal_entry> entry = parse_journal_line(line)) {
      entries.push_back(std::move(*entry));
    } else {
      ++passed_over;
    }
  }
  if (unreadable) *unreadable = passed_over;
  return entries;
}

std::vector<journal_run> journal_runs(const std::vector<journal_entry>& entries) {
  std::vector<journal_run> runs;
  // Keyed by number and pid, since two runs may draw the same number: entries (7, 100), (7, 200),
  // (7, 100) make two runs, the first with two events. It holds positions, which stay right when
  // `runs` grows and moves its elements.
  std::map<std::pair<std::uint64_t, std::int64_t>, std::size_t> index;
  for (const journal_entry& entry : entries) {
    auto key = std::make_pair(entry.run, entry.pid);
    auto found = index.find(key);
    if (found == index.end()) {
      found = index.emplace(key, runs.size()).first;
      journal_run run;
      run.run = entry.run;
      run.pid = entry.pid;
      // Mode and start come from the first entry seen, which need not be run_start when the run's
      // earlier lines were passed over.
      run.mode = entry.mode;
      run.start = entry.time;
      runs.push_back(std::move(run));
    }
    journal_run& run = runs[found->second];
    // The latest time, so an entry with an earlier one does not move the end back.
    run.end = std::max(run.end, entry.time);
    if (entry.event == EVENT_RUN_START) run.command = entry.text("command");
    if (entry.event == EVENT_RUN_END) {
      run.ended = true;
      if (const journal_value* status = entry.field("status")) run.status = status->number;
      if (const journal_value* signal = entry.field("signal")) run.signal = signal->number;
    }
    run.events.push_back(entry);
  }
  return runs;
}

}  // namespace tolvar
