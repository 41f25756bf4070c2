/*
 * Builds one summary per run from either the parsed log or the journal, so that one page can show
 * both. From the log, each packet is sorted by outcome_of and counted by game; the journal gives
 * counts ready made in its events, which are brought to the same outcomes once the run's events
 * are all read. The flags set on the history tell which figures its source could give.
 */
#include "tools/run_history.h"

#include "frame/journal.h"
#include "frame/messages.h"
#include "tools/journal_view.h"
#include "tools/log_summary.h"
#include "tools/round_record.h"

namespace tolvar::tools {
namespace {

void take_packet_outcome(const logged_packet& packet, run_summary& run) {
  ++run.received_by_game[packet.game];
  switch (outcome_of(packet)) {
    case carried_outcome::delivered:
      ++run.delivered;
      return;
    case carried_outcome::kept:
      ++run.kept;
      return;
    case carried_outcome::answered:
      ++run.answered;
      ++run.replies_sent_by_game[packet.game];
      return;
    case carried_outcome::failed:
    case carried_outcome::dead_letter:
    case carried_outcome::unknown:
      ++run.failed;
      return;
  }
}

// A missing field, or one that is not a number, gives 0 and so adds nothing to a sum.
std::size_t number_of(const journal_entry& entry, std::string_view name) {
  const journal_value* value = entry.field(name);
  return value && value->type == journal_value::kind::number
             ? static_cast<std::size_t>(value->number)
             : 0;
}

// The order matters: a run that did not end, was ended by a signal or gave status 1 is fatal
// whatever it logged. Only after that do logged errors, or another status such as 2, make it
// with_errors.
run_status status_of(const journal_run& run, bool with_errors) {
  if (!run.ended || run.signal != 0 || run.status == 1) return run_status::ended_fatally;
  return with_errors || run.status != 0 ? run_status::with_errors : run_status::clean;
}

}  // namespace

std::size_t run_summary::error_count() const {
  std::size_t count = 0;
  for (const auto& [code, times] : errors) count += times;
  return count;
}

run_history history_from_log(const std::vector<logged_run>& runs) {
  run_history history;
  history.runs.reserve(runs.size());
  for (const logged_run& logged : runs) {
    run_summary run;
    run.first_line = logged.first_line;
    run.last_line = logged.last_line;
    run.time_of_day = logged.time_of_day;
    for (const logged_packet& packet : logged.packets) take_packet_outcome(packet, run);
    for (const logged_code& code : logged.codes) {
      if (code.code == message_entry(message_code::RPB).code) ++run.damaged;
    }
    // The errors as the text output counts them, so that the page and the
    // text tell the same numbers.
    run_counts counts;
    count_run(logged, counts);
    run.errors = std::move(counts.errors);
    if (logged.aborted) {
      run.status = run_status::ended_fatally;
    } else if (!run.errors.empty()) {
      run.status = run_status::with_errors;
    }
    history.runs.push_back(std::move(run));
  }
  return history;
}

run_history history_from_journal(const std::vector<journal_run>& runs) {
  run_history history;
  history.dated = true;
  history.received_by_game_known = false;
  history.sent_by_game_known = true;
  history.runs.reserve(runs.size());
  const std::string_view kept_code = message_entry(message_code::UDL).code;
  const std::string_view damaged_code = message_entry(message_code::RPB).code;
  for (const journal_run& journaled : runs) {
    run_summary run;
    run.started_utc = static_cast<std::int64_t>(journaled.start / 1000);
    run.journal_number = journaled.run;
    run.ending = journaled.mode + ", " + run_ending(journaled);
    // Held until the run's events are all read, since the kept packets are known only from its
    // messages. With 5 not delivered, 3 kept and 1 passed over, failed comes to 3. Kept may be the
    // larger number, as packets kept from before are logged again, and the unsigned difference
    // would wrap without its test.
    std::size_t not_delivered = 0, passed_over = 0;
    for (const journal_entry& entry : journaled.events) {
      if (entry.event == EVENT_RECEIVED) {
        run.delivered += number_of(entry, "delivered") + number_of(entry, "replies");
        run.answered += number_of(entry, "joins_answered");
        not_delivered += number_of(entry, "not_delivered");
        passed_over += number_of(entry, "passed_over");
      } else if (entry.event == EVENT_APPENDED) {
        ++run.sent_by_game[entry.text("game")];
      } else if (entry.event == EVENT_MESSAGE) {
        std::string code = entry.text("code");
        // A packet kept anew, or still kept from before, is logged "UDL".
        if (code == kept_code) ++run.kept;
        if (code == damaged_code) ++run.damaged;
        // A code that is not among the known messages counts as an error; an empty code, or a
        // known message of another kind, does not.
        const coded_message* known = find_coded_message(code);
        if (!code.empty() && (known == nullptr || known->kind == message_kind::error)) {
          ++run.errors[code];
        }
      }
    }
    // Game data not delivered and not kept, and packets passed over, failed.
    run.failed = (not_delivered > run.kept ? not_delivered - run.kept : 0) + passed_over;
    run.status = status_of(journaled, !run.errors.empty());
    history.runs.push_back(std::move(run));
  }
  return history;
}

}  // namespace tolvar::tools
