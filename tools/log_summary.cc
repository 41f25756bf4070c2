/*
 * Turns the runs read from a log into a report, as text or JSON. describe_runs is the way in: with
 * errors_only it hands the runs to errors_listing, otherwise count_run adds them up and text_block
 * or json_run writes the figures. count_run adds to the run_counts it is given, so one object fed
 * several runs holds their total and a fresh one holds a single run. Codes are sorted through the
 * message table into kept, notice and error, in count_run and errors_listing alike, so that their
 * figures agree.
 */
#include "tools/log_summary.h"

#include <algorithm>

#include "frame/messages.h"
#include "frame/remote_text.h"
#include "tools/text_forms.h"

namespace tolvar::tools {
namespace {

// A game's name as the log holds it, shown as the program shows a packet's
// names. The program logs them shown already, and those are kept as they
// are; only a name that still holds a control byte is shown anew.
std::string shown_logged_name(const std::string& logged) {
  // A backslash alone does not make a name raw: a name logged already shown may hold the
  // backslashes of its escapes, and escaping those again would change it. The cast keeps bytes
  // above 127 from reaching shown_escaped as negative numbers where char is signed.
  bool raw = std::any_of(logged.begin(), logged.end(), [](char c) {
    return c != '\\' && shown_escaped(static_cast<unsigned char>(c));
  });
  return raw ? shown_remote(logged) : logged;
}

bool is_kind(const std::string& code, message_kind kind) {
  // A code the table lacks is of no kind, so count_run puts it among the errors unless it is
  // marked expected.
  const coded_message* entry = find_coded_message(code);
  return entry != nullptr && entry->kind == kind;
}

bool is_kept(const std::string& code) { return is_kind(code, message_kind::kept); }
bool is_notice(const std::string& code) { return is_kind(code, message_kind::notice); }

std::string joined_games(const std::map<std::string, std::size_t>& games) {
  std::string text;
  for (const auto& [game, count] : games) {
    text += (text.empty() ? "" : ", ") + game + " " + std::to_string(count);
  }
  return text;
}

// A null `run` asks for the heading of a sum, made from `counts` alone; otherwise the heading
// comes from the run and `counts` is not read.
std::string run_heading(const run_counts& counts, const logged_run* run) {
  std::string heading;
  if (run != nullptr) {
    heading = "run at line " + std::to_string(run->first_line);
    if (!run->time_of_day.empty()) heading += ", started " + run->time_of_day;
    if (run->version.empty()) heading += " (its start line is not in the log)";
    if (run->aborted) heading += ", ended fatally";
  } else {
    heading = counted(counts.runs, "run");
    if (counts.runs > 0) {
      heading += " from line " + std::to_string(counts.first_line) + " to line " +
                 std::to_string(counts.last_line);
    }
    if (counts.fatal_runs > 0)
      heading += " (" + std::to_string(counts.fatal_runs) + " ended fatally)";
  }
  return heading;
}

std::string padded(std::string label) {
  // resize both pads and cuts: a label over 22 characters would lose its end. The longest used
  // here has 19, so with the two leading spaces each value starts at column 25.
  label.resize(22, ' ');
  return "  " + label;
}

std::string text_block(const std::string& name, const run_counts& counts, const logged_run* run) {
  std::string out = name + ": " + run_heading(counts, run) + "\n";
  out += padded("packets received") + std::to_string(counts.packets_received);
  if (!counts.received_by_game.empty()) out += " (" + joined_games(counts.received_by_game) + ")";
  out += "\n";
  out += padded("game data delivered") + std::to_string(counts.game_data_delivered);
  if (counts.game_data_not_delivered > 0) {
    out += " (" + std::to_string(counts.game_data_not_delivered) + " not delivered)";
  }
  out += "\n";
  out += padded("join requests") + std::to_string(counts.joins_granted) + " granted, " +
         std::to_string(counts.joins_refused) + " refused, " +
         std::to_string(counts.joins_already_listed) + " already listed\n";
  out += padded("replies received") + std::to_string(counts.replies_accepted) + " accepted, " +
         std::to_string(counts.replies_refused) + " refused, " +
         std::to_string(counts.replies_already_in) + " already in\n";
  out += padded("kept as undelivered") + std::to_string(counts.kept_undelivered) + "\n";
  // json_counts leaves its received_before key out on the same condition, so a reader of the JSON
  // must take a missing key as 0.
  if (counts.received_before > 0) {
    out += padded("received before") + std::to_string(counts.received_before) + "\n";
  }
  out += padded("errors") + std::to_string(counts.error_count()) + "\n";
  for (const auto& [code, count] : counts.errors) {
    out += "    " + code + " x" + std::to_string(count) + ": " + meaning_of_code(code) + "\n";
  }
  return out;
}

// Returns members without enclosing braces and with a leading comma, so the caller must have
// opened an object and written at least one member before it.
std::string json_counts(const run_counts& counts) {
  std::string games;
  for (const auto& [game, count] : counts.received_by_game) {
    games += (games.empty() ? "" : ",") + json_string(game) + ":" + std::to_string(count);
  }
  std::string errors;
  for (const auto& [code, count] : counts.errors) {
    errors += std::string(errors.empty() ? "" : ",") + "{\"code\":" + json_string(code) +
              ",\"count\":" + std::to_string(count) +
              ",\"meaning\":" + json_string(meaning_of_code(code)) + "}";
  }
  auto field = [](const char* key, std::size_t value) {
    return std::string(",\"") + key + "\":" + std::to_string(value);
  };
  return field("packets_received", counts.packets_received) + ",\"received_by_game\":{" + games +
         "}" + field("game_data_delivered", counts.game_data_delivered) +
         field("game_data_not_delivered", counts.game_data_not_delivered) +
         field("joins_granted", counts.joins_granted) +
         field("joins_refused", counts.joins_refused) +
         field("joins_already_listed", counts.joins_already_listed) +
         field("replies_accepted", counts.replies_accepted) +
         field("replies_refused", counts.replies_refused) +
         field("replies_already_in", counts.replies_already_in) +
         field("kept_undelivered", counts.kept_undelivered) +
         (counts.received_before > 0 ? field("received_before", counts.received_before) : "") +
         field("error_count", counts.error_count()) + ",\"errors\":[" + errors + "]";
}

std::string json_run(const logged_run& run) {
  run_counts counts;
  count_run(run, counts);
  return "{\"first_line\":" + std::to_string(run.first_line) +
         ",\"last_line\":" + std::to_string(run.last_line) +
         ",\"version\":" + json_string(run.version) +
         ",\"started\":" + json_string(run.time_of_day) +
         ",\"ended_fatally\":" + (run.aborted ? "true" : "false") + json_counts(counts) + "}";
}

// Every error of the runs, each with its line.
std::string errors_listing(const std::vector<logged_run>& runs, const log_choice& choice) {
  std::string out, json;
  for (const logged_run& run : runs) {
    for (const logged_code& code : run.codes) {
      // These are the codes that count_run leaves out of run_counts::errors, so the entries listed
      // for a run equal its error_count.
      if (is_kept(code.code) || is_notice(code.code) || code.expected) continue;
      const coded_message* entry = find_coded_message(code.code);
      bool fatal = entry != nullptr && (entry->fate == message_fate::fatal ||
                                        (entry->fate == message_fate::fatal_when_sending &&
                                         run.aborted && &code == &run.codes.back()));
      out += choice.name + ":" + std::to_string(code.line) + ": " + code.code + " " + code.text +
             " (" + meaning_of_code(code.code) + (fatal ? "; the run ended" : "") + ")\n";
      json += std::string(json.empty() ? "" : ",") + "{\"line\":" + std::to_string(code.line) +
              ",\"code\":" + json_string(code.code) + ",\"text\":" + json_string(code.text) +
              ",\"meaning\":" + json_string(meaning_of_code(code.code)) +
              ",\"fatal\":" + (fatal ? "true" : "false") + "}";
    }
  }
  // Without errors the JSON is still an object with an empty list, while the text is an empty
  // string.
  if (choice.format == log_format::json) {
    return "{\"file\":" + json_string(choice.name) + ",\"errors\":[" + json + "]}\n";
  }
  return out;
}

}  // namespace

std::string meaning_of_code(const std::string& code) {
  const coded_message* entry = find_coded_message(code);
  return entry ? std::string(entry->meaning) : "a code this version does not know";
}

// Sums occurrences, not distinct codes: one code seen twice and another three times make 5.
std::size_t run_counts::error_count() const {
  std::size_t count = 0;
  for (const auto& [code, times] : errors) count += times;
  return count;
}

void count_run(const logged_run& run, run_counts& counts) {
  if (counts.runs == 0) counts.first_line = run.first_line;
  ++counts.runs;
  counts.last_line = run.last_line;
  if (run.aborted) ++counts.fatal_runs;
  for (const logged_packet& packet : run.packets) {
    ++counts.packets_received;
    // A name cut by a line end names no game; one with control bytes (a log
    // written before names were shown escaped) is shown escaped.
    if (!packet.game.empty()) ++counts.received_by_game[shown_logged_name(packet.game)];
    switch (packet.outcome) {
      case packet_outcome::game_data:
        // The conditional yields one of two counters for ++ to raise. Any code attached to the
        // packet moves its game data to the not delivered side.
        ++(packet.codes.empty() ? counts.game_data_delivered : counts.game_data_not_delivered);
        break;
      case packet_outcome::join_granted:
        ++counts.joins_granted;
        break;
      case packet_outcome::join_refused:
        ++counts.joins_refused;
        break;
      case packet_outcome::join_already_listed:
        ++counts.joins_already_listed;
        break;
      case packet_outcome::reply_accepted:
        ++counts.replies_accepted;
        break;
      case packet_outcome::reply_refused:
        ++counts.replies_refused;
        break;
      case packet_outcome::reply_already_in:
        ++counts.replies_already_in;
        break;
    }
  }
  for (const logged_code& code : run.codes) {
    // An expected code counts nowhere, not even as kept or notice, hence this test before the
    // kinds are looked at.
    if (code.expected) continue;
    if (is_kept(code.code)) {
      ++counts.kept_undelivered;
    } else if (is_notice(code.code)) {
      ++counts.received_before;
    } else {
      ++counts.errors[code.code];
    }
  }
}

std::string describe_runs(const std::vector<logged_run>& runs, const log_choice& choice) {
  // Decided first, so `summed` has no effect on an errors listing.
  if (choice.errors_only) return errors_listing(runs, choice);
  run_counts total;
  for (const logged_run& run : runs) count_run(run, total);
  // JSON carries both the runs and their total whatever `summed` says. json_run counts each run
  // again into an object of its own, so `total` is not disturbed.
  if (choice.format == log_format::json) {
    std::string listed;
    for (const logged_run& run : runs) listed += (listed.empty() ? "" : ",") + json_run(run);
    return "{\"file\":" + json_string(choice.name) + ",\"runs\":[" + listed +
           "],\"total\":{\"runs\":" + std::to_string(total.runs) +
           ",\"fatal_runs\":" + std::to_string(total.fatal_runs) + json_counts(total) + "}}\n";
  }
  // An empty list of runs takes this path too, so the text report is one block of zero counts
  // instead of nothing.
  if (choice.summed || runs.empty()) return text_block(choice.name, total, nullptr);
  std::string out;
  for (const logged_run& run : runs) {
    run_counts counts;
    count_run(run, counts);
    out += text_block(choice.name, counts, &run);
  }
  return out;
}

}  // namespace tolvar::tools
