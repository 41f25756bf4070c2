// tolvar-log: what a node's runs did, read from its NETDAT0.LOG.

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "frame/clock.h"
#include "frame/event_log.h"
#include "frame/host_config.h"
#include "frame/journal.h"
#include "frame/journal_reader.h"
#include "frame/log_reader.h"
#include "frame/messages.h"
#include "frame/paths.h"
#include "frame/utc_time.h"
#include "frame/whole_file.h"
#include "tools/file_access.h"
#include "tools/journal_view.h"
#include "tools/log_summary.h"
#include "tools/node_page.h"
#include "tools/run_history.h"
#include "tools/text_forms.h"
#include "tools/tool_args.h"

namespace {

using namespace tolvar;
using namespace tolvar::tools;

// The sample start line takes its version from TOLVAR_VERSION, a string literal joined in at
// compile time, so it follows the program's version by itself.
const char* const HELP =
    "Usage: tolvar-log [--last N | --since LINE] [--json] [--errors] [LOG | NODEDIR]\n"
    "       tolvar-log --runs [--since WHEN] [--until WHEN] [--last N] [--json]\n"
    "                  [JOURNAL | NODEDIR]\n"
    "       tolvar-log [--last N | --since LINE] --html FILE [LOG | NODEDIR]\n"
    "       tolvar-log --runs [--since WHEN] [--until WHEN] [--last N] --html FILE\n"
    "                  [JOURNAL | NODEDIR]\n"
    "       tolvar-log --codes [--json]\n"
    "\n"
    "Tells what the runs in a node's NETDAT0.LOG did: for each run, the packets\n"
    "received per game, the game data delivered, the join requests granted,\n"
    "refused and already listed, the replies received, the packets kept as\n"
    "undelivered, and every error by code with its meaning. LOG is the log's\n"
    "path; NODEDIR a node's folder, whose CONFIG.DAT names the log directory;\n"
    "the current folder by default. A run begins at its start line\n"
    "(\"#Tolvarix: " TOLVAR_VERSION
    " hh:mm.ss\").\n"
    "\n"
    "  --last N      one sum over the last N runs\n"
    "  --since LINE  one sum over the runs that start at line LINE or after it\n"
    "  --errors      only what went wrong: each error with its line and meaning\n"
    "  --json        one JSON object for scripts\n"
    "  --html FILE   write a page of the chosen runs to FILE instead: packets by\n"
    "                outcome as a chart, errors by code, what waits (with\n"
    "                NODEDIR), traffic per game and the last runs; a FILE\n"
    "                ending in .svg gets the chart alone; with --runs, the runs\n"
    "                of the journal, dated, and the chart per day\n"
    "  --codes       every code the program logs, with its text and meaning\n"
    "\n"
    "From the node's journal of events (TOLVAR/JOURNAL.JSONL in its data\n"
    "directory, and its old part JOURNAL.JSONL.1), each run with its start, its\n"
    "end, how it ended and what it did, in UTC:\n"
    "  --runs        the runs of the journal (implied by a WHEN)\n"
    "  --since WHEN  the runs that end at WHEN or later\n"
    "  --until WHEN  the runs that begin at WHEN or before\n"
    "  --last N      the last N of them\n"
    "  --json        one JSON object per run, with its events\n"
    "WHEN is a date in UTC (2026-12-22, 2026-12-22T09:30, 2026-12-22T09:30:15Z)\n"
    "or a span back from now: 45s, 30m, 2h, 3d, 1w. A plain number after --since\n"
    "is a line of NETDAT0.LOG, as above.\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 when the chosen runs hold no error (with --runs: every chosen\n"
    "run ended with status 0), 1 when they hold one or the log or journal cannot\n"
    "be read, 2 for a usage mistake.\n";

// The node's folder as given, "" for the current one, ending in its separator.
std::string node_dir_of(const std::string& given) {
  // An empty folder stays empty, so that names joined to it are plain relative ones such as
  // CONFIG.DAT.
  return given.empty() ? "" : as_directory(given);
}

// The journal's path: JOURNAL itself, or the journal of the node in NODEDIR.
std::string journal_path_of(const std::string& given) {
  // Whatever is not a folder is taken as the journal itself, even a path that does not exist; the
  // failure then shows when it is read.
  if (!given.empty() && !is_directory(given)) return given;
  std::string node_dir = node_dir_of(given);
  std::string config_path = node_dir + CONFIG_FILE_NAME;
  std::optional<host_config> config = read_host_config(config_path);
  if (!config)
    throw tool_failure("cannot read " + config_path + ", which names the data directory");
  // The data directory in the configuration is resolved against the node's folder, not against the
  // folder the tool was started in.
  return journal_path(path_from_folder(node_dir, config->data_dir));
}

// Whether --since names a line of NETDAT0.LOG (a plain number) rather than a
// moment.
bool is_line_number(const std::string& text) {
  // Digits alone make a line: 17 is one, while 2h and 2026-12-22 are moments. Empty text is not a
  // line either, so run_log sends it on to be read as a moment.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::uint64_t moment_option(const std::string& text, const char* option) {
  // A span such as 2h is counted back from the clock at this call, so it means a different moment
  // each time the tool runs.
  std::optional<std::uint64_t> moment = parse_moment(text, current_clock().now_utc_milliseconds());
  if (!moment) {
    throw usage_error{std::string(option) +
                      " needs a date such as 2026-12-22T09:30 or a span such as 2h, not '" + text +
                      "'"};
  }
  return *moment;
}

// Reads the whole journal, groups its entries into runs, narrows them to the choice and reports
// them. The return value is the exit status, judged on the chosen runs alone.
int run_journal_view(const parsed_arguments& parsed) {
  journal_choice choice;
  choice.json = parsed.has("--json");
  if (parsed.has("--errors"))
    throw usage_error{"--errors reads NETDAT0.LOG; it takes no --runs, WHEN"};
  if (parsed.has("--html") && choice.json) throw usage_error{"--html excludes --json"};
  if (std::optional<std::string> since = parsed.value("--since")) {
    choice.since = moment_option(*since, "--since");
  }
  if (std::optional<std::string> until = parsed.value("--until")) {
    choice.until = moment_option(*until, "--until");
  }
  if (std::optional<std::string> last = parsed.value("--last")) {
    // 0 is refused here because in journal_choice it stands for all runs.
    choice.last = number_option(*last, 1, 999999999, "a number of runs");
  }
  std::string path = journal_path_of(parsed.operands.empty() ? "" : parsed.operands[0]);
  choice.name = path;
  journal_text journal = read_journal_text(path);
  if (!journal.found) {
    // strerror has something to tell only for an error number that was set; 0 would give a text
    // that reads like success.
    throw tool_failure("cannot read the journal " + path + ": " +
                       (journal.error != 0 ? std::strerror(journal.error) : "unknown reason"));
  }
  if (journal.passed_over != 0) {
    // The notice goes to the error stream, so that the report on standard output, JSON above all,
    // stays free of it.
    std::cerr << "tolvar-log: " << path << ": the first " << journal.passed_over
              << " bytes of the journal passed over, past what a journal holds\n";
  }
  std::size_t unreadable = 0;
  // The unreadable lines are counted while the entries are read, before any run is chosen, so the
  // number covers the whole text read and does not shrink with --since, --until or --last.
  std::vector<journal_run> runs =
      chosen_runs(journal_runs(read_journal_entries(journal.text, &unreadable)), choice);
  if (std::optional<std::string> page = parsed.value("--html")) {
    write_node_report(*page, path, parsed.operands.empty() ? "" : parsed.operands[0],
                      history_from_journal(runs));
  } else {
    std::cout << describe_journal_runs(runs, choice, unreadable);
  }
  // A run without an end counts as not ended well, so a node that is still at work gives status 1.
  // When no run was chosen the status is 0.
  for (const journal_run& run : runs) {
    if (!ended_well(run)) return 1;
  }
  return 0;
}

// The log's path: LOG itself, or the log of the node in NODEDIR.
std::string log_path(const std::string& given) {
  // As in journal_path_of, a path that is not a folder is the log itself, and reading it shows
  // whether it exists.
  if (!given.empty() && !is_directory(given)) return given;
  std::string node_dir = node_dir_of(given);
  std::string config_path = node_dir + CONFIG_FILE_NAME;
  // Only a folder named by the user gets this advice; for the current folder a missing
  // configuration is reported by the more general failure below.
  if (!given.empty() && !path_exists(config_path)) {
    throw tool_failure(given + " is a folder without a CONFIG.DAT; give the log's path instead");
  }
  std::optional<host_config> config = read_host_config(config_path);
  if (!config) throw tool_failure("cannot read " + config_path);
  // The file name is appended as it is, so this relies on path_from_folder giving a folder that
  // ends in its separator.
  return path_from_folder(node_dir, config->log_dir) + LOG_FILE_NAME;
}

// Gives a piece of JSON, not plain text: a bare number when the message has one fate, and an array
// of both flags when the fate depends on whether the program is sending. codes_listing therefore
// inserts it without quotes.
std::string flags_of(const coded_message& entry) {
  switch (entry.fate) {
    case message_fate::goes_on:
      return std::to_string(MESSAGE_GOES_ON);
    case message_fate::fatal:
      return std::to_string(MESSAGE_FATAL);
    case message_fate::fatal_when_sending:
      break;
  }
  return "[" + std::to_string(MESSAGE_FATAL) + "," + std::to_string(MESSAGE_GOES_ON) + "]";
}

// Shaped like flags_of, and the two must be extended together. Neither switch has a default, so a
// fate without a case of its own would come out as "fatal when sending".
std::string fate_in_words(const coded_message& entry) {
  switch (entry.fate) {
    case message_fate::goes_on:
      return "goes on";
    case message_fate::fatal:
      return "fatal";
    case message_fate::fatal_when_sending:
      break;
  }
  return "fatal when sending";
}

// The JSON form writes one object per line, not one array, so a script can read it line by line.
// The form in words takes two lines per code, the meaning indented under the text.
std::string codes_listing(log_format format) {
  std::string out;
  for (const coded_message& entry : CODED_MESSAGES) {
    if (format == log_format::json) {
      out += "{\"code\":" + json_string(entry.code) + ",\"flags\":" + flags_of(entry) +
             ",\"fatal\":" + (entry.fatal() ? "true" : "false") +
             ",\"text\":" + json_string(entry.text) + ",\"meaning\":" + json_string(entry.meaning) +
             "}\n";
    } else {
      out += std::string(entry.code) + " " + fate_in_words(entry) + "  " + std::string(entry.text) +
             "\n    " + std::string(entry.meaning) + "\n";
    }
  }
  return out;
}

// Settles what is to be read before it touches a file: the table of codes, then the journal, and
// the log only when neither was asked for. As in run_journal_view, the return value is the exit
// status.
int run_log(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, {{"--last", option_value::required},
                                                   {"--since", option_value::required},
                                                   {"--until", option_value::required},
                                                   {"--runs"},
                                                   {"--json"},
                                                   {"--errors"},
                                                   {"--codes"},
                                                   {"--html", option_value::required}});
  if (parsed.operands.size() > 1) throw usage_error{"more than one LOG given"};
  log_choice choice;
  if (parsed.has("--json")) choice.format = log_format::json;
  // Answered from the table built into the program, so it works without a node's folder or a log.
  if (parsed.has("--codes")) {
    if (!parsed.operands.empty()) throw usage_error{"--codes takes no LOG"};
    std::cout << codes_listing(choice.format);
    return 0;
  }
  std::optional<std::string> last = parsed.value("--last");
  std::optional<std::string> since = parsed.value("--since");
  // A plain --since 40 stays with the log, while --since 2h turns to the journal without --runs.
  // Together with --runs or --until, 40 is taken there too and has to pass as a moment. This comes
  // before the next check because the journal allows --last and --since together.
  if (parsed.has("--runs") || parsed.has("--until") || (since && !is_line_number(*since))) {
    return run_journal_view(parsed);
  }
  if (last && since) throw usage_error{"--last and --since exclude each other"};
  // The 0 is only a filler for an absent option; the loop below asks last and since themselves
  // whether a limit applies.
  std::size_t last_runs = last ? number_option(*last, 1, 999999999, "a number of runs") : 0;
  std::size_t since_line = since ? number_option(*since, 1, 999999999, "a line number") : 0;
  choice.errors_only = parsed.has("--errors");
  // Either option asks for one sum over the chosen runs, so the report is not divided by run.
  choice.summed = last || since;
  if (parsed.has("--html") && (choice.format == log_format::json || choice.errors_only)) {
    throw usage_error{"--html excludes --json and --errors"};
  }

  std::string path = log_path(parsed.operands.empty() ? "" : parsed.operands[0]);
  choice.name = path;
  std::optional<std::string> log = read_file_bytes(path);
  if (!log) throw tool_failure("cannot read " + path);
  std::vector<logged_run> runs = read_log_runs(*log);
  std::vector<logged_run> chosen;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Skips all but the last runs: with 7 runs and --last 3, i + 3 < 7 holds for 0 to 3, which
    // leaves 4, 5 and 6. Subtracting from the unsigned size instead would wrap round when fewer
    // runs exist than were asked for.
    if (last && i + last_runs < runs.size()) continue;
    // Only the start of a run counts: one that begins before the line is left out even when it
    // goes on past it.
    if (since && runs[i].first_line < since_line) continue;
    chosen.push_back(runs[i]);
  }
  if (std::optional<std::string> page = parsed.value("--html")) {
    write_node_report(*page, path, parsed.operands.empty() ? "" : parsed.operands[0],
                      history_from_log(chosen));
  } else {
    std::cout << describe_runs(chosen, choice);
  }
  // The errors are counted anew from the chosen runs, so the exit status is the same for a page,
  // JSON or words. An error in a run that was not chosen does not affect it, and no chosen runs
  // give 0.
  run_counts counts;
  for (const logged_run& run : chosen) count_run(run, counts);
  return counts.error_count() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return run_tool("tolvar-log", HELP, argc, argv, run_log); }
