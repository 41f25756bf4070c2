/*
 * Turns the runs read from a journal into a report, in words or as one JSON object per line. A
 * caller first narrows the runs with chosen_runs and then passes the result to
 * describe_journal_runs, which prints what it is given and does no choosing of its own. Both take
 * the same journal_choice, but the first reads its limits and the second its name and form.
 */
#include "tools/journal_view.h"

#include "frame/journal.h"
#include "frame/utc_time.h"
#include "tools/text_forms.h"

namespace tolvar::tools {
namespace {

// A field that is absent or not a number reads as 0, so an incomplete entry still gets its line;
// the caller cannot tell this from a recorded 0.
std::uint64_t number_of(const journal_entry& entry, std::string_view name) {
  const journal_value* value = entry.field(name);
  return value && value->type == journal_value::kind::number ? value->number : 0;
}

// One line of words for an event of note; "" for the run's start and end,
// which its heading tells.
std::string event_in_words(const journal_entry& entry) {
  std::string time = entry.time_text + "  ";
  if (entry.event == EVENT_MESSAGE) {
    std::string detail = entry.text("detail");
    std::string code = entry.text("code");
    return time + (code.empty() ? "" : code + " ") + escaped_preview(entry.text("text"), 200) +
           (detail.empty() ? "" : " (" + escaped_preview(detail, 400) + ")");
  }
  if (entry.event == EVENT_APPENDED) {
    // The presence of a list field, not its content, marks a packet sent to several nodes. With
    // nodes 12 and list L it reads "the 12 nodes of L"; without a list, to_node 7 reads "node 7".
    std::string to = entry.field("list") ? "the " + std::to_string(number_of(entry, "nodes")) +
                                               " nodes of " + entry.text("list")
                                         : "node " + std::to_string(number_of(entry, "to_node"));
    return time + "appended " + counted(number_of(entry, "bytes"), "byte") + " at offset " +
           std::to_string(number_of(entry, "offset")) + " of " + entry.text("file") + ": " +
           escaped_preview(entry.text("game"), 40) +
           (number_of(entry, "request") != 0 ? " join request" : "") + " to " + to;
  }
  if (entry.event == EVENT_INBOUND) {
    return time + "inbound file " + entry.text("file") + ", " +
           counted(number_of(entry, "size"), "byte") + ", modified " + entry.text("modified");
  }
  if (entry.event == EVENT_RECEIVED) {
    return time + counted(number_of(entry, "packets"), "packet") + ": " +
           std::to_string(number_of(entry, "delivered")) + " delivered, " +
           std::to_string(number_of(entry, "not_delivered")) + " not delivered, " +
           std::to_string(number_of(entry, "kept")) + " kept, " +
           std::to_string(number_of(entry, "joins_answered")) + " join requests answered, " +
           std::to_string(number_of(entry, "replies")) + " replies, " +
           std::to_string(number_of(entry, "passed_over")) + " passed over, " +
           counted(number_of(entry, "damaged_bytes"), "damaged byte") + " kept apart";
  }
  // Any other kind of event gives no words and so no line in the report. A new kind needs a branch
  // above to be seen there, while the JSON form carries it already.
  return "";
}

std::string run_heading(const journal_run& run) {
  return "run " + std::to_string(run.run) + " (pid " + std::to_string(run.pid) + ") " + run.mode +
         " from " + iso_utc_time(run.start) + " to " + iso_utc_time(run.end) + ": " +
         run_ending(run) + "\n";
}

// Without an end in the journal, status and signal are written as null rather than as numbers that
// would look like a real result. The closing newline makes each run one line of JSON Lines.
std::string run_json(const journal_run& run) {
  std::string events;
  for (const journal_entry& entry : run.events) {
    events += (events.empty() ? "" : ",") + journal_entry_json(entry);
  }
  return "{\"run\":" + std::to_string(run.run) + ",\"pid\":" + std::to_string(run.pid) +
         ",\"mode\":" + json_string(run.mode) +
         ",\"start\":" + json_string(iso_utc_time(run.start)) +
         ",\"end\":" + json_string(iso_utc_time(run.end)) +
         ",\"ended\":" + (run.ended ? "true" : "false") +
         ",\"status\":" + (run.ended ? std::to_string(run.status) : "null") +
         ",\"signal\":" + (run.ended ? std::to_string(run.signal) : "null") +
         ",\"command\":" + json_string(run.command) + ",\"events\":[" + events + "]}\n";
}

}  // namespace

std::vector<journal_run> chosen_runs(const std::vector<journal_run>& runs,
                                     const journal_choice& choice) {
  std::vector<journal_run> chosen;
  for (const journal_run& run : runs) {
    // A run is chosen when it overlaps the span, both limits included: one from 100 to 200 passes
    // with since 200 as well as with until 100.
    if (run.end >= choice.since && run.start <= choice.until) chosen.push_back(run);
  }
  // Applied after the time limits, so it counts only runs within them: of 7 chosen runs, last 3
  // erases the first 4. The size test keeps the iterator from going before the beginning.
  if (choice.last != 0 && chosen.size() > choice.last) {
    chosen.erase(chosen.begin(), chosen.end() - static_cast<std::ptrdiff_t>(choice.last));
  }
  return chosen;
}

std::string run_ending(const journal_run& run) {
  // The end is tested first, because the status and signal of a run without one tell nothing; the
  // signal comes before the status, so that a killed run is not reported by its number.
  if (!run.ended) return "no end in the journal (killed, or still running)";
  if (run.signal != 0) return "ended by signal " + std::to_string(run.signal);
  switch (run.status) {
    case 0:
      return "status 0";
    case 1:
      return "status 1 (a fatal message)";
    case 2:
      return "status 2 (the inbound file must be kept)";
  }
  return "status " + std::to_string(run.status);
}

bool ended_well(const journal_run& run) { return run.ended && run.status == 0 && run.signal == 0; }

std::string describe_journal_runs(const std::vector<journal_run>& runs,
                                  const journal_choice& choice, std::size_t unreadable_lines) {
  std::string out;
  if (choice.json) {
    // The JSON form has no heading, so the count of unreadable lines does not appear in it, and no
    // runs give an empty text.
    for (const journal_run& run : runs) out += run_json(run);
    return out;
  }
  out += choice.name + ": " + counted(runs.size(), "run");
  // front() and back() must not be called on an empty vector. The span shown goes by the order of
  // the runs: the start of the first and the end of the last.
  if (!runs.empty()) {
    out += " from " + iso_utc_time(runs.front().start) + " to " + iso_utc_time(runs.back().end);
  }
  if (unreadable_lines != 0) {
    out += " (" + counted(unreadable_lines, "unreadable line") + " passed over)";
  }
  out += "\n";
  for (const journal_run& run : runs) {
    out += run_heading(run);
    for (const journal_entry& entry : run.events) {
      std::string words = event_in_words(entry);
      if (!words.empty()) out += "  " + words + "\n";
    }
  }
  return out;
}

}  // namespace tolvar::tools
