#pragma once
// tolvar-log --html: a node's report page, for a sysop who would rather look
// than read. One self-contained HTML page (tools/svg_page.h) over the chosen
// runs: packets by outcome as a chart (per day when the runs are dated, per
// run otherwise), errors by code with each code's meaning from the message
// table, what waits, the traffic of each game, and the last runs with their
// status. Everything is summed before it is drawn, and every listing is
// bounded, so that the page of a log of any length stays small.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/run_history.h"
#include "tools/what_waits.h"

namespace tolvar::tools {

// The chart has at most this many columns; more days or runs are summed
// into spans of neighbours.
inline constexpr std::size_t CHART_COLUMNS = 60;
// The longest listings of the page: games, codes and waiting games, then a
// count of the rest; the last runs.
inline constexpr std::size_t PAGE_LIST_ROWS = 50;
inline constexpr std::size_t PAGE_LAST_RUNS = 20;

struct node_page_source {
  std::string log_name;      // the log as the user named it
  bool waits_known = false;  // false when only a log was given, not its node
  what_waits waits;
};

// The whole page.
std::string node_page(const run_history& history, const node_page_source& source);

// The chart of packets by outcome alone, as an SVG file.
std::string outcome_chart(const run_history& history);

// Writes the page of `history`, read from the log or the journal at
// `source_path`, to `file` (the chart alone when `file` ends in ".svg"),
// whole or not at all. `given` is what the user named: a node folder, whose
// CONFIG.DAT names the data directory where what waits is looked for, or the
// log or journal itself. A file that cannot be written is a tool_failure that
// says why.
void write_node_report(const std::string& file, const std::string& source_path,
                       const std::string& given, const run_history& history);

}  // namespace tolvar::tools
