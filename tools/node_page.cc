/*
 * Turns a history of runs into an HTML report, or into its bar chart alone as an SVG picture, and
 * writes it to a file. write_node_report picks the form by the file name; for a page it first
 * tries to read what waits in the node's folder, then node_page appends the sections in reading
 * order. The chart's data goes from single_columns through chart_columns, which sums neighbours
 * when there are too many, to chart_picture, which draws it. An outcome's place in OUTCOMES is the
 * index shared by counts, bars, legend and table. Runs must come oldest first, as the page takes
 * the front as the earliest and the back as the latest.
 */
#include "tools/node_page.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>

#include "frame/host_config.h"
#include "frame/paths.h"
#include "frame/utc_time.h"
#include "frame/whole_file.h"
#include "tools/file_access.h"
#include "tools/log_summary.h"
#include "tools/svg_page.h"
#include "tools/text_forms.h"
#include "tools/tool_args.h"

namespace tolvar::tools {
namespace {

// One kind of outcome as the chart and the table show it: the name labels bars, legend and rows
// and also serves as a key in the chart's data attributes, the style fills the bars, and the
// meaning goes into the table only.
struct outcome_kind {
  const char* name;
  fill_style style;
  const char* meaning;
};

// In the order they are stacked, from the bottom.
const std::array<outcome_kind, 5> OUTCOMES = {{
    {"delivered", fill_style::delivered,
     "game data written to its game's inbound file, or a reply logged"},
    {"answered", fill_style::answered, "join requests answered: granted, refused or listed"},
    {"kept", fill_style::kept, "game data kept as undelivered, for a later run (UDL)"},
    {"damaged", fill_style::damaged,
     "damaged rests of inbound files, kept apart (RPB); each counts once"},
    {"failed", fill_style::failed, "game data neither delivered nor kept (RBL, UDF)"},
}};

using outcome_counts = std::array<std::size_t, OUTCOMES.size()>;

// The order here must match OUTCOMES entry by entry, since counts are tied to their names by index
// alone. A change in one without the other would still compile but put numbers under wrong names.
outcome_counts counts_of(const run_summary& run) {
  return {run.delivered, run.answered, run.kept, run.damaged, run.failed};
}

void add_to(outcome_counts& sum, const outcome_counts& more) {
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += more[i];
}

std::size_t total_of(const outcome_counts& counts) {
  std::size_t total = 0;
  for (std::size_t count : counts) total += count;
  return total;
}

// Takes seconds since 1970 and hands them on as milliseconds, keeping the ten characters of the
// date, as in 2024-05-01. A time before 1970 gives "?", as the cast to unsigned would turn it into
// a huge number.
std::string utc_day(std::int64_t seconds) {
  if (seconds < 0) return "?";
  return iso_utc_time(static_cast<std::uint64_t>(seconds) * 1000).substr(0, 10);
}

// One column of the chart: a day, a run, or a span of either.
struct chart_column {
  std::string label;
  // Zero for a day without runs, more than one for a busy day or a joined span.
  std::size_t runs = 0;
  outcome_counts counts{};
};

constexpr std::int64_t SECONDS_PER_DAY = 86400;
// The most days the chart spans, empty ones counted.
constexpr std::int64_t CHART_DAYS_SPANNED = 3660;

// Rounds down to the whole day on both sides of 1970, where plain division would round toward zero
// and put the second before midnight into day 0. For -1 the sum is 86400, so the day is -1; -86400
// gives 172799 / 86400 = 1, so also -1.
std::int64_t day_of(std::int64_t seconds) {
  return seconds >= 0 ? seconds / SECONDS_PER_DAY
                      : -((-seconds + SECONDS_PER_DAY - 1) / SECONDS_PER_DAY);
}

// One column per run; or, for dated runs, one per day from the first run's
// to the last one's, days without a run among them, so that a quiet day
// shows as one.
std::vector<chart_column> single_columns(const run_history& history) {
  std::vector<chart_column> single;
  // An empty history leaves here too, with no columns, so the search for the first and last day
  // below has at least one run to go by.
  if (!history.dated || history.runs.empty()) {
    for (const run_summary& run : history.runs) {
      single.push_back({"line " + std::to_string(run.first_line), 1, counts_of(run)});
    }
    return single;
  }
  std::int64_t first = INT64_MAX, last = INT64_MIN;
  for (const run_summary& run : history.runs) {
    // In a dated history, a run without a start time falls on day 0, the first of January 1970.
    std::int64_t day = day_of(run.started_utc.value_or(0));
    first = std::min(first, day);
    last = std::max(last, day);
  }
  // The span is last - first + 1 days, so a difference of 3659 still gives the full 3660 columns,
  // and 3660 is the first to be refused. The check must come before the loop that makes a column
  // for each day.
  if (last - first >= CHART_DAYS_SPANNED) {
    // Dates that far apart are no week's or year's traffic: each run is a
    // column of its own, named by its day.
    for (const run_summary& run : history.runs) {
      // The day is multiplied back into seconds because utc_day takes seconds. Two runs of one day
      // get two columns with the same label here.
      single.push_back(
          {utc_day(day_of(run.started_utc.value_or(0)) * SECONDS_PER_DAY), 1, counts_of(run)});
    }
    return single;
  }
  // Fills the gaps first, so that a day's place in the vector is its distance from the first day.
  // Runs on days 100, 100 and 103 give four columns holding 2, 0, 0 and 1 runs.
  for (std::int64_t day = first; day <= last; ++day) {
    single.push_back({utc_day(day * SECONDS_PER_DAY), 0, {}});
  }
  for (const run_summary& run : history.runs) {
    // The index stays in range because first and last were taken from these same runs with the
    // same fallback of 0; the runs need not be sorted for it.
    chart_column& column =
        single[static_cast<std::size_t>(day_of(run.started_utc.value_or(0)) - first)];
    ++column.runs;
    add_to(column.counts, counts_of(run));
  }
  return single;
}

// Keeps the number of columns within CHART_COLUMNS by joining equal spans of neighbours; totals
// are unchanged, only the detail gets coarser.
std::vector<chart_column> chart_columns(const run_history& history) {
  std::vector<chart_column> single = single_columns(history);
  if (single.size() <= CHART_COLUMNS) return single;
  // Too many to draw one by one: neighbours are summed into spans.
  std::size_t span = (single.size() + CHART_COLUMNS - 1) / CHART_COLUMNS;
  std::vector<chart_column> spans;
  for (std::size_t at = 0; at < single.size(); at += span) {
    // Inclusive, and cut at the end because the last span may be shorter than the others.
    std::size_t last = std::min(single.size(), at + span) - 1;
    chart_column joined;
    std::string first_label = single[at].label;
    std::string last_label = single[last].label;
    if (!history.dated) last_label = last_label.substr(std::string("line ").size());
    // A span of one column keeps its plain label instead of naming the same end twice.
    joined.label = at == last ? first_label : first_label + "-" + last_label;
    for (std::size_t i = at; i <= last; ++i) {
      joined.runs += single[i].runs;
      add_to(joined.counts, single[i].counts);
    }
    spans.push_back(std::move(joined));
  }
  return spans;
}

// Measures of the drawing in SVG units. The left margin holds the numbers of the axis, and the
// legend has its own strip to the right of the plot.
constexpr int CHART_LEFT = 50;
constexpr int CHART_TOP = 40;
constexpr int CHART_HEIGHT = 200;
constexpr int CHART_PLOT_WIDTH = 720;
constexpr int LEGEND_WIDTH = 130;

// Lays out and draws the whole chart: axes and grid first, then a group for each column with its
// bars inside, then the legend. Heights are scaled so that the largest column fills CHART_HEIGHT.
svg_picture chart_picture(const run_history& history) {
  std::vector<chart_column> columns = chart_columns(history);
  // Starts at 1 because it is a divisor below: a chart without runs, or with runs that had no
  // packets, would otherwise divide by zero.
  std::size_t highest = 1;
  for (const chart_column& column : columns) highest = std::max(highest, total_of(column.counts));
  // Shares the plot width among the columns, but gives each at least 4 units, so that many columns
  // widen the picture instead of vanishing. 30 columns get slots of 24 and bars of 18; 12 columns
  // get slots of 60, whose bars of 45 are held to 40.
  int slot = columns.empty() ? CHART_PLOT_WIDTH
                             : std::max(4, CHART_PLOT_WIDTH / static_cast<int>(columns.size()));
  int bar = std::max(3, std::min(40, slot * 3 / 4));
  // The minimum of 200 takes effect when there are no columns, where the product is 0; the axes
  // and the note still need room.
  int plot_width = std::max(slot * static_cast<int>(columns.size()), 200);
  int width = CHART_LEFT + plot_width + 20 + LEGEND_WIDTH;
  int height = CHART_TOP + CHART_HEIGHT + 50;
  int base = CHART_TOP + CHART_HEIGHT;
  svg_picture chart(width, height,
                    history.dated ? "Packets per day by outcome (UTC)"
                                  : "Packets per run by outcome (dates unknown)");
  chart.text(CHART_LEFT, 18,
             history.dated ? "Packets per day by outcome (UTC)"
                           : "Packets per run by outcome; the log tells no dates",
             "title");
  chart.line(CHART_LEFT, CHART_TOP, CHART_LEFT, base, "axis");
  chart.line(CHART_LEFT, base, CHART_LEFT + plot_width, base, "axis");
  std::size_t marked = 0;
  // Up to four marks above zero, at the quarters rounded down. A highest value of 10 gives 0, 2,
  // 5, 7 and 10; one of 3 gives 0, 0, 1, 2 and 3, of which the second 0 is passed over.
  for (int step = 0; step <= 4; ++step) {
    // Each mark stands where its own (whole) number lies, and once.
    std::size_t value = highest * static_cast<std::size_t>(step) / 4;
    if (step > 0 && value == marked) continue;
    marked = value;
    // SVG counts y downwards, so heights are taken off the base. With a highest value of 10, the
    // mark for 2 lies 40 above the base of 240, at 200.
    int y = base - static_cast<int>(static_cast<std::size_t>(CHART_HEIGHT) * value / highest);
    // The zero mark gets its number but no grid line, as the axis already runs there.
    if (step > 0) chart.line(CHART_LEFT, y, CHART_LEFT + plot_width, y, "grid");
    chart.text(CHART_LEFT - 4, y + 4, std::to_string(value), "small", svg_picture::anchor::end);
  }
  // Rounds up to keep at most 12 labels under the axis. 30 columns give 41 / 12 = 3, so columns 0,
  // 3, 6 and so on up to 27 are labelled.
  std::size_t label_every = std::max<std::size_t>(1, (columns.size() + 11) / 12);
  for (std::size_t index = 0; index < columns.size(); ++index) {
    const chart_column& column = columns[index];
    // Centres the bar in its slot: with slots of 24 and bars of 18, column 2 starts at 50 + 48 + 3
    // = 101.
    int x = CHART_LEFT + static_cast<int>(index) * slot + (slot - bar) / 2;
    std::vector<data_attribute> data = {{"column", column.label},
                                        {"runs", std::to_string(column.runs)},
                                        {"total", std::to_string(total_of(column.counts))}};
    // The column's data carries all outcomes, zeros included, while the bars below leave the zeros
    // out.
    for (std::size_t kind = 0; kind < OUTCOMES.size(); ++kind) {
      data.push_back({OUTCOMES[kind].name, std::to_string(column.counts[kind])});
    }
    // This group stays open around the bar groups and the texts of its column; each begin_group
    // needs its end_group in this order.
    chart.begin_group("column", data,
                      column.label + ": " + counted(column.runs, "run") + ", " +
                          std::to_string(total_of(column.counts)) + " in all");
    int stacked = 0;
    for (std::size_t kind = 0; kind < OUTCOMES.size(); ++kind) {
      std::size_t count = column.counts[kind];
      if (count == 0) continue;
      // Both edges come from the running sum, not from the bar's own count, so that rounding does
      // not add up and bars meet without gaps. Counts of 1, 1 and 1 with a highest of 3 give edges
      // at 0, 66, 133 and 200.
      int from = static_cast<int>(static_cast<std::size_t>(CHART_HEIGHT) * stacked / highest);
      stacked += static_cast<int>(count);
      int to = static_cast<int>(static_cast<std::size_t>(CHART_HEIGHT) * stacked / highest);
      chart.begin_group("bar",
                        {{"column", column.label},
                         {"outcome", OUTCOMES[kind].name},
                         {"count", std::to_string(count)}},
                        column.label + ": " + std::to_string(count) + " " + OUTCOMES[kind].name);
      // A bar is at least 1 unit high: 1 packet against a highest of 1000 would round to height 0
      // and disappear.
      chart.rect(x, base - to, bar, std::max(1, to - from), OUTCOMES[kind].style);
      chart.end_group();
    }
    // By now the running sum is the column's total, so the number sits just above the top bar, or
    // above the base for an empty day.
    int top = static_cast<int>(static_cast<std::size_t>(CHART_HEIGHT) * stacked / highest);
    chart.text(x + bar / 2, base - top - 3, std::to_string(total_of(column.counts)), "small",
               svg_picture::anchor::middle);
    if (index % label_every == 0) {
      chart.text(x + bar / 2, base + 14, column.label, "small", svg_picture::anchor::middle);
    }
    chart.end_group();
  }
  if (columns.empty()) {
    chart.text(CHART_LEFT + 10, base - CHART_HEIGHT / 2, "no runs chosen");
  }
  int legend_x = CHART_LEFT + plot_width + 20;
  // Counts down so that the legend reads from top to bottom as the bars are stacked, with the last
  // outcome first. The test comes before the decrement takes effect, as an unsigned index cannot
  // go below zero to end the loop.
  for (std::size_t kind = OUTCOMES.size(); kind-- > 0;) {
    int y = CHART_TOP + static_cast<int>(OUTCOMES.size() - 1 - kind) * 22;
    chart.begin_group("legend", {{"outcome", OUTCOMES[kind].name}});
    chart.rect(legend_x, y, 16, 14, OUTCOMES[kind].style);
    chart.text(legend_x + 22, y + 11, OUTCOMES[kind].name);
    chart.end_group();
  }
  chart.text(CHART_LEFT, base + 34,
             history.dated
                 ? "each column a day (UTC); the number above it: its packets and damaged rests"
                 : "each column a run, named by its start line in the log; the number "
                   "above it: its packets and damaged rests",
             "small");
  return chart;
}

// Uses the best time known: the full date, else the bare time of day with a note that the day is
// missing, else words saying that there is none.
std::string run_started(const run_summary& run) {
  if (run.started_utc) return utc_date(static_cast<std::uint32_t>(*run.started_utc));
  if (run.time_of_day.empty()) return "not logged";
  return run.time_of_day + " (day unknown)";
}

// There is no default case, so compilers can warn when a new status is not handled. The fatal case
// leaves the switch to reach the return that covers all remaining paths.
const char* status_words(run_status status) {
  switch (status) {
    case run_status::clean:
      return "clean";
    case run_status::with_errors:
      return "errors";
    case run_status::ended_fatally:
      break;
  }
  return "ended fatally";
}

// The rows of `counts` with the largest counts first (then by name), at
// most PAGE_LIST_ROWS of them; the rest in one more row when there is one.
std::vector<std::pair<std::string, std::size_t>> largest_first(
    const std::map<std::string, std::size_t>& counts) {
  std::vector<std::pair<std::string, std::size_t>> rows(counts.begin(), counts.end());
  // The map yields its rows sorted by name, and a stable sort leaves equal counts in that order: b
  // 5, a 2, c 2. All rows are returned; the callers stop at PAGE_LIST_ROWS themselves, because
  // they also report what is left over.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return rows;
}

void outcome_section(html_page& page, const run_history& history) {
  page.heading("Packets by outcome");
  page.picture(chart_picture(history));
  outcome_counts total{};
  // Summed from the runs themselves, so the table does not depend on how the chart joins its
  // columns.
  for (const run_summary& run : history.runs) add_to(total, counts_of(run));
  // The flags stand one per header, true for the columns of numbers; the rows must follow the same
  // order of cells. The other tables are built alike.
  page_table table{"outcomes", {"outcome", "count", "what it means"}, {}, {false, true, false}};
  for (std::size_t kind = 0; kind < OUTCOMES.size(); ++kind) {
    table.rows.push_back(
        {OUTCOMES[kind].name, std::to_string(total[kind]), OUTCOMES[kind].meaning});
  }
  page.table(table);
}

void errors_section(html_page& page, const run_history& history) {
  page.heading("Errors by code");
  std::map<std::string, std::size_t> errors;
  for (const run_summary& run : history.runs) {
    for (const auto& [code, times] : run.errors) errors[code] += times;
  }
  // Ends the section with a note instead of a table that has headers and no rows.
  if (errors.empty()) {
    page.paragraph("No errors in the chosen runs.", "note");
    return;
  }
  page_table table{"errors", {"code", "times", "what it means"}, {}, {false, true, false}};
  std::size_t rest_codes = 0, rest_times = 0;
  for (const auto& [code, times] : largest_first(errors)) {
    // Once the table is full the loop goes on, as the closing note needs both the number of codes
    // left out and the sum of their times.
    if (table.rows.size() == PAGE_LIST_ROWS) {
      ++rest_codes;
      rest_times += times;
      continue;
    }
    table.rows.push_back({code, std::to_string(times), meaning_of_code(code)});
  }
  page.table(table);
  if (rest_codes > 0) {
    page.paragraph(
        "and " + counted(rest_codes, "more code") + ", " + counted(rest_times, "time") + " in all",
        "note");
  }
}

// Shows the lists in the order the source holds them, without sorting, so "oldest first" rests on
// whoever filled them. An unknown state ends the section early, to keep it apart from a known
// state in which nothing waits.
void waits_section(html_page& page, const node_page_source& source) {
  page.heading("What waits");
  if (!source.waits_known) {
    page.paragraph("Not known: only a log was given. Give the node's folder to see what waits.",
                   "note");
    return;
  }
  const what_waits& waits = source.waits;
  if (waits.games.empty() && waits.damaged.empty() && waits.outbound.empty()) {
    page.paragraph(
        "Nothing waits: no packet is kept as undelivered, no damaged rest is kept, "
        "no packet waits to go out.",
        "note");
  }
  if (!waits.games.empty()) {
    page.paragraph(
        "Packets kept as undelivered, oldest first. They reach their games when the "
        "file is received again once the cause is mended.");
    page_table table{"waiting",
                     {"game", "packets", "bytes", "oldest sent (UTC)", "file"},
                     {},
                     {false, true, true, false, false}};
    for (const waiting_game& game : waits.games) {
      // Can stop at once, unlike the error table, because the list's size already tells how many
      // are left out.
      if (table.rows.size() == PAGE_LIST_ROWS) break;
      table.rows.push_back({game.game, std::to_string(game.packets), std::to_string(game.bytes),
                            utc_date(game.oldest_sent), game.file});
    }
    page.table(table);
    // Adds the games cut here to those the source itself had left out of its list. With 25 games,
    // 20 rows and 3 not listed, the note speaks of 8.
    std::size_t unlisted = waits.games.size() - table.rows.size() + waits.games_not_listed;
    if (unlisted > 0) page.paragraph("and " + counted(unlisted, "more game"), "note");
  }
  if (!waits.outbound.empty()) {
    page.paragraph(
        "Packets waiting to go out in P1.NET, for the host to take, oldest first "
        "(a broadcast counts once).");
    page_table table{"outbound",
                     {"game", "packets", "bytes", "oldest sent (UTC)", "file"},
                     {},
                     {false, true, true, false, false}};
    for (const waiting_game& game : waits.outbound) {
      if (table.rows.size() == PAGE_LIST_ROWS) break;
      table.rows.push_back({game.game, std::to_string(game.packets), std::to_string(game.bytes),
                            utc_date(game.oldest_sent), game.file});
    }
    page.table(table);
    if (waits.outbound.size() > table.rows.size()) {
      page.paragraph("and " + counted(waits.outbound.size() - table.rows.size(), "more game"),
                     "note");
    }
  }
  if (waits.unread_bytes > 0) {
    page.paragraph(std::to_string(waits.unread_bytes) +
                       " bytes of undelivered files could not be read as packets.",
                   "note");
  }
  if (!waits.damaged.empty()) {
    page.paragraph(
        "Damaged rests of inbound files, oldest first: their packets cannot be told "
        "apart; look at them with tolvar-dump.");
    page_table table{"damaged", {"file", "bytes", "kept since (UTC)"}, {}, {false, true, false}};
    for (const damaged_rest_file& file : waits.damaged) {
      if (table.rows.size() == PAGE_LIST_ROWS) break;
      table.rows.push_back({file.file, std::to_string(file.bytes),
                            utc_date(static_cast<std::uint32_t>(file.modified))});
    }
    page.table(table);
    if (waits.damaged.size() > table.rows.size()) {
      page.paragraph("and " + counted(waits.damaged.size() - table.rows.size(), "more file"),
                     "note");
    }
  }
}

// Merges the runs' counts and the packets waiting now into one row for each game. A game found in
// just one of these sources still gets its row.
void games_section(html_page& page, const run_history& history, const node_page_source& source) {
  page.heading("Traffic per game");
  // Received, replies sent, sent by send runs, to go out, kept.
  std::map<std::string, std::array<std::size_t, 5>> games;
  for (const run_summary& run : history.runs) {
    // Looking up a new game creates its five counts as zeros, so the loops can add without
    // checking whether the game was seen before.
    for (const auto& [game, count] : run.received_by_game) games[game][0] += count;
    for (const auto& [game, count] : run.replies_sent_by_game) games[game][1] += count;
    for (const auto& [game, count] : run.sent_by_game) games[game][2] += count;
  }
  for (const waiting_game& game : source.waits.outbound) games[game.game][3] += game.packets;
  for (const waiting_game& game : source.waits.games) games[game.game][4] += game.packets;
  page.paragraph(
      std::string("Received: packets that came in") +
          (history.received_by_game_known ? ""
                                          : " (the journal counts them per run, not per game)") +
          ". Replies sent: one for each join request answered. Sent: packets send runs "
          "appended" +
          (history.sent_by_game_known ? "" : " (the log does not tell them)") +
          ". To go out: packets in P1.NET now. Kept: packets kept as undelivered now.",
      "note");
  if (games.empty()) {
    page.paragraph("No game had traffic in the chosen runs.", "note");
    return;
  }
  // The sum over all five columns serves only to rank the games. It is not shown, as one packet
  // may count in it more than once, such as one received in a run and still kept now.
  std::map<std::string, std::size_t> by_traffic;
  for (const auto& [game, counts] : games) {
    std::size_t traffic = 0;
    for (std::size_t count : counts) traffic += count;
    by_traffic[game] = traffic;
  }
  page_table table{"games",
                   {"game", "received", "replies sent", "sent", "to go out", "kept"},
                   {},
                   {false, true, true, true, true, true}};
  std::size_t rest = 0;
  for (const auto& [game, traffic] : largest_first(by_traffic)) {
    if (table.rows.size() == PAGE_LIST_ROWS) {
      ++rest;
      continue;
    }
    // The game is sure to be there, as by_traffic was filled from the same map.
    const std::array<std::size_t, 5>& counts = games[game];
    // A dash says that the history does not tell the number, while 0 says that there was none.
    // Replies share the flag of the received packets.
    table.rows.push_back({game, history.received_by_game_known ? std::to_string(counts[0]) : "-",
                          history.received_by_game_known ? std::to_string(counts[1]) : "-",
                          history.sent_by_game_known ? std::to_string(counts[2]) : "-",
                          std::to_string(counts[3]), std::to_string(counts[4])});
  }
  page.table(table);
  if (rest > 0) page.paragraph("and " + counted(rest, "more game"), "note");
}

void runs_section(html_page& page, const run_history& history) {
  page.heading("Last runs");
  if (history.runs.empty()) {
    page.paragraph("No runs chosen.", "note");
    return;
  }
  page_table table{"runs",
                   {history.received_by_game_known ? "run at line" : "run", "started", "status",
                    "packets", "delivered", "answered", "kept", "damaged", "failed", "errors"},
                   {},
                   {true, false, false, true, true, true, true, true, true, true}};
  // The size is compared first because an unsigned subtraction would wrap around when there are
  // fewer runs than the limit. With 50 runs and a limit of 20, the rows go from index 49 down to
  // 30.
  std::size_t first =
      history.runs.size() > PAGE_LAST_RUNS ? history.runs.size() - PAGE_LAST_RUNS : 0;
  for (std::size_t at = history.runs.size(); at-- > first;) {
    const run_summary& run = history.runs[at];
    // A run of the journal is named by its number there, one of the log by
    // its line.
    std::string name = run.journal_number != 0 ? std::to_string(run.journal_number)
                       : run.first_line == 0   ? "-"
                                               : std::to_string(run.first_line);
    table.rows.push_back(
        {name, run_started(run), run.ending.empty() ? status_words(run.status) : run.ending,
         std::to_string(run.packets()), std::to_string(run.delivered), std::to_string(run.answered),
         std::to_string(run.kept), std::to_string(run.damaged), std::to_string(run.failed),
         std::to_string(run.error_count())});
  }
  // Stands above the table but is added after the rows are built, since it tells how many there
  // are.
  page.paragraph("The last " + counted(table.rows.size(), "run") + ", the latest first.");
  page.table(table);
}

}  // namespace

// Puts the page together from top to bottom. Each section appends to the same page object, so the
// order of the calls is the order of reading, and document() comes last.
std::string node_page(const run_history& history, const node_page_source& source) {
  html_page page("Tolvar node report: " + source.log_name);
  std::string span = counted(history.runs.size(), "run");
  if (!history.runs.empty() && history.dated) {
    // Only the first and last entries are looked at, which gives the true span just when the runs
    // are in order.
    span += " from " + run_started(history.runs.front()) + " to " +
            run_started(history.runs.back()) + " in " + source.log_name;
  } else if (!history.runs.empty()) {
    // Without dates the span is told by place in the log, from the first run's start line to the
    // last run's end line.
    span += " from line " + std::to_string(history.runs.front().first_line) + " to line " +
            std::to_string(history.runs.back().last_line) + " of " + source.log_name;
  }
  page.paragraph(span + ".");
  page.paragraph(history.dated
                     ? "Dates and times are in UTC."
                     : "Dates unknown: the log tells only the time of day each run started, so "
                       "the chart counts by run.",
                 "note");
  outcome_section(page, history);
  errors_section(page, history);
  waits_section(page, source);
  games_section(page, history, source);
  runs_section(page, history);
  return page.document();
}

std::string outcome_chart(const run_history& history) { return chart_picture(history).document(); }

// Builds the whole text before the file is touched, so an exception while reading or drawing
// leaves an earlier report as it was. Throws tool_failure when the file cannot be written.
void write_node_report(const std::string& file, const std::string& source_path,
                       const std::string& given, const run_history& history) {
  // The length is checked first, as a name shorter than four characters would make the start
  // position wrap around and compare throw. Case counts: a name ending in ".SVG" gets the full
  // page.
  bool chart_only = file.size() >= 4 && file.compare(file.size() - 4, 4, ".svg") == 0;
  std::string page;
  if (chart_only) {
    page = outcome_chart(history);
  } else {
    node_page_source source;
    source.log_name = source_path;
    // The waiting packets can be looked up only when a folder was given and its configuration
    // could be read. Otherwise the report is still written, and its section on what waits depends
    // on waits_known.
    if (!given.empty() && is_directory(given)) {
      std::string node_dir = as_directory(given);
      std::optional<host_config> config = read_host_config(node_dir + CONFIG_FILE_NAME);
      if (config) {
        source.waits = read_what_waits(node_dir, path_from_folder(node_dir, config->data_dir));
        source.waits_known = true;
      }
    }
    page = node_page(history, source);
  }
  if (!replace_file(file, page)) {
    // errno is read here for the reason of the failure, so no other call that may change it should
    // come between replace_file and this line.
    throw tool_failure("cannot write " + file + ": " + std::strerror(errno));
  }
}

}  // namespace tolvar::tools
