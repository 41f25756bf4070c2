#pragma once
// The runs a node's report page shows (tolvar-log --html): what each run did
// with its packets, by outcome, and its date when the source tells one.
// NETDAT0.LOG tells only the time of day a run started, so runs read from it
// carry no date; the journal of events (frame/journal_reader.h) dates every
// run, and the page then counts by day instead of by run. The log names the
// game of every packet received and not what a send run sent; the journal
// names what each send run appended and counts the packets received per run
// only.
//
// The outcomes of a packet:
//   delivered  game data written to its game's inbound file, or a reply
//              logged (a reply's whole delivery is its log line)
//   answered   a join request answered (granted, refused or listed already)
//   kept       game data kept as undelivered ("UDL"), for a later run
//   failed     game data neither delivered nor kept (passed over, "RBL", or
//              not kept for want of room, "UDF")
//   damaged    a damaged rest of an inbound file ("RPB"): the packets in it
//              cannot be told apart, so it counts once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frame/journal_reader.h"
#include "frame/log_reader.h"

namespace tolvar::tools {

enum class run_status { clean, with_errors, ended_fatally };

struct run_summary {
  std::size_t first_line = 0;        // where the run begins in the log; 0 from the journal
  std::uint64_t journal_number = 0;  // the run's number in the journal; 0 from the log
  std::size_t last_line = 0;
  std::optional<std::int64_t> started_utc;  // seconds since 1970-01-01 UTC, when dated
  std::string time_of_day;                  // "hh:mm.ss" as logged; empty when not logged
  run_status status = run_status::clean;
  std::string ending;  // how it ended in the journal's words ("send, status 0"); empty from the log
  std::size_t delivered = 0;
  std::size_t answered = 0;
  std::size_t kept = 0;
  std::size_t failed = 0;
  std::size_t damaged = 0;
  std::map<std::string, std::size_t> received_by_game;
  std::map<std::string, std::size_t> replies_sent_by_game;  // one per join request answered
  std::map<std::string, std::size_t> sent_by_game;          // what send runs appended
  std::map<std::string, std::size_t> errors;                // by code, as tolvar-log counts them

  std::size_t packets() const { return delivered + answered + kept + failed; }
  std::size_t error_count() const;
};

struct run_history {
  bool dated = false;                  // every run carries started_utc
  bool received_by_game_known = true;  // the log's; the journal counts per run
  bool sent_by_game_known = false;     // the journal's
  std::vector<run_summary> runs;
};

// The runs as the log tells them.
run_history history_from_log(const std::vector<logged_run>& runs);

// The runs as the journal tells them: the counts of each receive run's
// "received" line, its messages by code, what each send run appended, and
// how each run ended.
run_history history_from_journal(const std::vector<journal_run>& runs);

}  // namespace tolvar::tools
