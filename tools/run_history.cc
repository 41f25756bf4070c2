#include "tools/run_history.h"

#include <algorithm>

#include "frame/messages.h"
#include "tools/log_summary.h"

namespace tolvar::tools {
namespace {

bool holds_code(const logged_packet& packet, message_code code) {
  return std::find(packet.codes.begin(), packet.codes.end(), message_entry(code).code) !=
         packet.codes.end();
}

void take_packet_outcome(const logged_packet& packet, run_summary& run) {
  ++run.received_by_game[packet.game];
  switch (packet.outcome) {
    case packet_outcome::game_data:
      if (packet.codes.empty()) {
        ++run.delivered;
      } else if (holds_code(packet, message_code::UDL)) {
        ++run.kept;
      } else {
        ++run.failed;
      }
      return;
    case packet_outcome::join_granted:
    case packet_outcome::join_refused:
    case packet_outcome::join_already_listed:
      ++run.answered;
      ++run.replies_sent_by_game[packet.game];
      return;
    case packet_outcome::reply_accepted:
    case packet_outcome::reply_refused:
    case packet_outcome::reply_already_in:
      ++run.delivered;
      return;
  }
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

}  // namespace tolvar::tools
