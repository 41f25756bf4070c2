#pragma once
// What tolvar-log tells from a node's journal of events: each run with its
// start, its end and how it ended, and what it did, in words or as JSON
// Lines.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/journal_reader.h"

namespace tolvar::tools {

struct journal_choice {
  std::string name;                  // the journal as shown
  std::uint64_t since = 0;           // runs that end at this moment or later
  std::uint64_t until = UINT64_MAX;  // runs that begin at this moment or before
  std::size_t last = 0;              // the last this many of them; 0 for all
  bool json = false;
};

// The runs of `runs` that `choice` picks, in order.
std::vector<journal_run> chosen_runs(const std::vector<journal_run>& runs,
                                     const journal_choice& choice);

// "status 0", "status 1 (a fatal message)", "status 2 (the inbound file must be
// kept)", "ended by signal 15", "no end in the journal (killed, or still
// running)".
std::string run_ending(const journal_run& run);

// Whether the run ended with status 0.
bool ended_well(const journal_run& run);

// The report of `runs`: per run a heading line and one line per event of
// note, or one JSON object per run.
std::string describe_journal_runs(const std::vector<journal_run>& runs,
                                  const journal_choice& choice, std::size_t unreadable_lines);

}  // namespace tolvar::tools
