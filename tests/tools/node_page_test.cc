// tolvar-log --html: the page of a node after real runs, checked against
// what the text output tells of the same runs, in the file as written and,
// where Chromium is installed, in the document a browser builds from it.

#include "tools/node_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frame/event_log.h"
#include "frame/messages.h"
#include "games/game_registry.h"
#include "support/headless_browser.h"
#include "support/long_log.h"
#include "support/node_dir.h"
#include "support/page_markup.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::elements_of_class;
using testing::long_receive_log;
using testing::node_dir;
using testing::read_file;
using testing::run_in;
using testing::table_rows;
using testing::test_packet;
using testing::write_file;

// Runs the tool with "/" as its working directory, so the paths in `args` must be absolute: a
// relative one would not be looked for in the test's node.
testing::run_result tolvar_log(const std::vector<std::string>& args) {
  return run_in("/", TOLVAR_LOG_BINARY, args);
}

// The number the text output gives after `label`.
std::size_t number_after(const std::string& text, const std::string& label) {
  // The first place that holds the label counts, and strtoul skips the spaces before the number,
  // so a label may end anywhere in the padding. A missing label fails the test but does not stop
  // it: the 0 returned lets the caller make its other comparisons.
  std::size_t at = text.find(label);
  EXPECT_NE(at, std::string::npos) << label << " is not in\n" << text;
  return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + label.size(), nullptr, 10);
}

// The "    CODE xN: meaning" lines of the text output.
std::vector<std::vector<std::string>> text_error_rows(const std::string& text) {
  // Cuts each line that is indented by four spaces into code, count and meaning: "    ABC x2: some
  // words" gives {"ABC", "2", "some words"}. The rows stay in the order of the text, which is what
  // expect_the_run relies on when it sorts the page's rows.
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while ((at = text.find("\n    ", at)) != std::string::npos) {
    std::size_t end = text.find('\n', at + 1);
    // The 5 passes over the line end and the four spaces that the search matched.
    std::string line = text.substr(at + 5, end - at - 5);
    std::size_t times = line.find(" x"), colon = line.find(": ");
    rows.push_back(
        {line.substr(0, times), line.substr(times + 2, colon - times - 2), line.substr(colon + 2)});
    // `end` is the line end itself, not the character after it, because the next search has to
    // match that same '\n' in front of the next line.
    at = end;
  }
  return rows;
}

std::map<std::string, std::string> bar_counts(const std::string& markup) {
  std::map<std::string, std::string> counts;
  for (const auto& bar : elements_of_class(markup, "bar")) {
    counts[bar["data-column"] + " " + bar["data-outcome"]] = bar["data-count"];
  }
  return counts;
}

// A node after one receive run of every outcome: game data delivered twice,
// a join request answered, game data for two games it does not have kept
// (one named "<script>"), a packet too long passed over, and a damaged
// rest.
class node_after_a_run : public ::testing::Test {
 protected:
  // Registers CHESS/BOARD alone, so the packets for GO/STONE and "<script>" find no game and are
  // kept. The tests below take their counts, sizes and dates from the packets laid out here; a
  // change to one of them changes those numbers too.
  void SetUp() override {
    node.lay_out();
    node.write_registry(
        lay_out_registry_record("CHESS", "BOARD", "11", node.games_dir() + "CHESS.IN"));
    // "<script>" is exactly eight characters and fills the field to its last byte, leaving no room
    // for a NUL. That is why it goes in through game_id_field, and a longer text would be copied
    // past the field's end.
    name_field script{};
    std::string markup = "<script>";
    std::copy(markup.begin(), markup.end(), script.begin());
    // Seven packets. The "<script>" one comes after the GO one but was sent earlier (1797800000
    // against 1797900000), so a list sorted by time can be told from one in file order. The
    // damaged packet has to be the last: its body_length of 500 promises far more than the two
    // bytes of text that follow, and whatever came after it would be taken for its body.
    write_file(
        node.path("IN.PKT"),
        test_packet().game_id("CHESS").game_type("BOARD").text("e2e4").bytes() +
            test_packet().game_id("GO").game_type("STONE").sent_time(1797900000).text("x").bytes() +
            test_packet()
                .game_id("CHESS")
                .game_type("BOARD")
                .text(std::string(70000, 'y'))
                .bytes() +
            test_packet().game_id("CHESS").game_type("BOARD").request(REQ_ASK).bytes() +
            test_packet()
                .game_id_field(script)
                .game_type("BOARD")
                .sent_time(1797800000)
                .text("z")
                .bytes() +
            test_packet().game_id("CHESS").game_type("BOARD").text("e7e5").bytes() +
            test_packet().game_id("CHESS").game_type("BOARD").body_length(500).text("zz").bytes());
    // A damaged rest does not make the receive run fail here: it still ends with 0. If this ASSERT
    // fails, GoogleTest does not run the test's body, so no page is checked against a run that
    // went wrong.
    auto run = testing::run_tolvar(node.root(), {"IN.PKT", ".0"});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  }

  std::string page_path() const { return node.path("page.html"); }

  // GoogleTest builds a new fixture object for each test, so each one starts from a new node with
  // a single run in its log, and pages or runs added by one test are not seen by another.
  node_dir node;
};

// Everything the page must show of the run, the same in the file and in the
// browser's document.
void expect_the_run(const std::string& markup, const std::string& text) {
  // The seven packets of SetUp, counted once each: 2 + 1 + 2 + 1 + 1 = 7. The failed one is the
  // packet with 70,000 bytes of text. The log's runs carry no date, so the column is named by the
  // run's line in the log.
  EXPECT_EQ(bar_counts(markup), (std::map<std::string, std::string>{{"line 2 delivered", "2"},
                                                                    {"line 2 answered", "1"},
                                                                    {"line 2 kept", "2"},
                                                                    {"line 2 damaged", "1"},
                                                                    {"line 2 failed", "1"}}));
  std::size_t delivered = number_after(text, "game data delivered   ");
  std::size_t granted = number_after(text, "join requests         ");
  std::size_t kept_in_text = number_after(text, "kept as undelivered   ");
  auto outcomes = table_rows(markup, "outcomes");
  // The rows are indexed below, so their number is settled first. A failed ASSERT leaves this
  // function but not the test that called it.
  ASSERT_EQ(outcomes.size(), 5u);
  EXPECT_EQ(outcomes[0][1], std::to_string(delivered));
  EXPECT_EQ(outcomes[1][1], std::to_string(granted));
  // What the text counts as kept is the page's kept packets and damaged rests.
  EXPECT_EQ(std::stoul(outcomes[2][1]) + std::stoul(outcomes[3][1]), kept_in_text);

  // The page lists the most frequent codes first, the text by code.
  auto errors = table_rows(markup, "errors");
  // Rows compare by their first cell, the code, which brings them into the order of the text.
  // Counts and meanings have to agree as well.
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, text_error_rows(text));

  // One row for each game that was kept, sorted by the time the packets were sent: "<script>"
  // comes first although GO stood before it in the inbound file.
  auto waiting = table_rows(markup, "waiting");
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0][0], "<script>/BOARD") << "oldest first";
  EXPECT_EQ(waiting[0][3], "2026-12-20 20:53:20 UTC");
  EXPECT_EQ(waiting[1][0], "GO/STONE");
  EXPECT_EQ(waiting[1][1], "1");
  // 44 bytes of headers and the one byte of text, "x".
  EXPECT_EQ(waiting[1][2], "45");
  auto damaged = table_rows(markup, "damaged");
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_NE(damaged[0][0].find("/data/TOLVAR/NET0/DAMAGED0-IN.PKT"), std::string::npos)
      << damaged[0][0];
  // The rest is kept as it was found: 44 bytes of headers and "zz", not the length its body_length
  // claims.
  EXPECT_EQ(damaged[0][1], "46");

  // CHESS/BOARD has 4 packets: the two moves, the long packet and the join request. The damaged
  // one names the same game but is not counted.
  EXPECT_EQ(table_rows(markup, "games"),
            (std::vector<std::vector<std::string>>{{"CHESS/BOARD", "4", "1", "-", "1", "0"},
                                                   {"<script>/BOARD", "1", "0", "-", "0", "1"},
                                                   {"GO/STONE", "1", "0", "-", "0", "1"}}))
      << "the log does not tell what send runs sent";
  // The reply to the join request waits in P1.NET for the host.
  auto outbound = table_rows(markup, "outbound");
  ASSERT_EQ(outbound.size(), 1u);
  EXPECT_EQ(outbound[0][0], "CHESS/BOARD");
  EXPECT_EQ(outbound[0][1], "1");
  // A reply without text is its two headers alone, 44 bytes.
  EXPECT_EQ(outbound[0][2], "44");
  EXPECT_NE(outbound[0][4].find("/net/P1.NET"), std::string::npos) << outbound[0][4];
  auto runs = table_rows(markup, "runs");
  ASSERT_EQ(runs.size(), 1u);
  // The same line number that names the column in the chart.
  EXPECT_EQ(runs[0][0], "2");
  EXPECT_EQ(runs[0][2], "errors");
  EXPECT_EQ(runs[0][3], std::to_string(number_after(text, "packets received      ")));
  EXPECT_EQ(runs[0][9], std::to_string(number_after(text, "errors                ")));
  // The page has to stand on its own, with no reference to anything outside it.
  EXPECT_EQ(testing::outside_references(markup), std::vector<std::string>{});
}

// Checks the page twice with the same expectations: as markup read from the file, then as the
// document Chromium builds from it. The text output of the same log serves as the measure for
// both.
TEST_F(node_after_a_run, ThePageTellsWhatTheTextTellsAndWhatWaits) {
  auto text = tolvar_log({node.root()});
  auto html = tolvar_log({"--html", page_path(), node.root()});
  EXPECT_EQ(html.exit_status, text.exit_status) << html.err;
  // With --html the result goes to the file, and standard output stays empty.
  EXPECT_EQ(html.out, "");
  std::string page = read_file(page_path());
  expect_the_run(page, text.out);
  // The tables read above give the game ID back as "<script>", so the escaping has to be checked
  // in the raw bytes of the file.
  EXPECT_EQ(page.find("<script>"), std::string::npos) << "a game ID is text, never markup";
  EXPECT_NE(page.find("&lt;script&gt;/BOARD"), std::string::npos);

  // GTEST_SKIP leaves the test at once, so the checks that need no browser have to stand before
  // it.
  if (!testing::have_headless_browser()) {
    GTEST_SKIP() << "Chromium is not installed: the browser check was skipped; the page was "
                    "checked through its own markup";
  }
  auto view = testing::view_in_browser(page_path());
  ASSERT_TRUE(view) << "the browser did not load the page";
  EXPECT_EQ(view->console, std::vector<std::string>{}) << "no console message, no blocked load";
  expect_the_run(view->dom, text.out);
  // Searched without the closing bracket, so that a script element with attributes would be found
  // too.
  EXPECT_EQ(view->dom.find("<script"), std::string::npos);
}

// Adds a second and a third run to the node of the fixture and draws the page again after each
// change, over the same file, so each check has to read the page before the next call replaces it.
TEST_F(node_after_a_run, TheChosenRunsAloneAreDrawnAndAnSvgFileGetsTheChart) {
  write_file(node.path("MORE.PKT"),
             test_packet().game_id("CHESS").game_type("BOARD").text("d2d4").bytes());
  ASSERT_EQ(testing::run_tolvar(node.root(), {"MORE.PKT", ".0"}).exit_status, 0);
  // The ending of the file's name decides what is written: .svg gets the chart alone, with one
  // column for each of the two runs.
  auto all = tolvar_log({"--html", node.path("chart.svg"), node.root()});
  std::string chart = read_file(node.path("chart.svg"));
  EXPECT_EQ(chart.rfind("<?xml", 0), 0u);
  EXPECT_EQ(elements_of_class(chart, "column").size(), 2u);

  auto last = tolvar_log({"--last", "1", "--html", page_path(), node.root()});
  EXPECT_EQ(last.exit_status, 0) << "the last run holds no error";
  auto columns = elements_of_class(read_file(page_path()), "column");
  ASSERT_EQ(columns.size(), 1u);
  // The line at which the second run starts depends on how much the first one logged, so it is
  // read from the page: "line N" gives N. The --since call below takes the same number and must
  // choose the same run.
  std::string since_line = columns[0]["data-column"].substr(std::string("line ").size());
  EXPECT_EQ(bar_counts(read_file(page_path())),
            (std::map<std::string, std::string>{{"line " + since_line + " delivered", "1"}}));
  EXPECT_EQ(table_rows(read_file(page_path()), "waiting").size(), 2u)
      << "what waits is the node's now, whatever runs are chosen";

  auto since = tolvar_log({"--since", since_line, "--html", page_path(), node.root()});
  EXPECT_EQ(since.exit_status, 0);
  EXPECT_EQ(elements_of_class(read_file(page_path()), "column").size(), 1u);

  // A send run that ends fatally, and kept packets in the data directory
  // itself, where earlier versions kept them.
  EXPECT_EQ(testing::run_tolvar(node.root(), {"/S", "/R", "/ICHESS"}).exit_status, 1);
  // The copy holds the same two kept packets as the original, so four rows wait instead of two.
  std::filesystem::copy_file(node.data_dir() + "TOLVAR/NET0/UNDELIV0.PKT",
                             node.data_dir() + "UNDELIV3.PKT");
  tolvar_log({"--html", page_path(), node.root()});
  auto runs = table_rows(read_file(page_path()), "runs");
  // The latest run comes first: the send run that failed, then the one that took MORE.PKT, then
  // the one of SetUp.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0][2], "ended fatally");
  EXPECT_EQ(runs[1][2], "clean");
  auto waiting = table_rows(read_file(page_path()), "waiting");
  // Sorted by sending time, the two copies of the "<script>" packet come first. They share one
  // time, and the copy in the data directory itself is expected ahead of the other.
  ASSERT_EQ(waiting.size(), 4u);
  EXPECT_NE(waiting[0][4].find("/data/UNDELIV3.PKT"), std::string::npos) << waiting[0][4];
  EXPECT_NE(waiting[1][4].find("/data/TOLVAR/NET0/UNDELIV0.PKT"), std::string::npos)
      << waiting[1][4];

  // Given the log file instead of the node's folder, the tool can still draw the runs but has
  // nowhere to look for kept packets, so the table is empty and the page says what to give.
  auto only_log = tolvar_log({"--html", page_path(), node.log_path()});
  EXPECT_EQ(only_log.exit_status, 1);
  EXPECT_EQ(table_rows(read_file(page_path()), "waiting").size(), 0u);
  EXPECT_NE(read_file(page_path()).find("Give the node&#39;s folder to see what waits."),
            std::string::npos);
}

// The same run told by the journal of events: dated, and counted alike.
TEST_F(node_after_a_run, TheJournalsPageIsDatedAndTellsTheSameOutcomes) {
  // The run was made just now, so its date cannot be written into the test and is taken from the
  // JSON output instead.
  auto json = tolvar_log({"--runs", "--json", node.root()});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  std::size_t start = json.out.find("\"start\":\"");
  ASSERT_NE(start, std::string::npos) << json.out;
  // The 9 is the length of the text searched for, and the ten characters after it are the date.
  // The time starts at 20, past the date and the one character that parts the two, and takes eight
  // characters.
  std::string day = json.out.substr(start + 9, 10);
  std::string started = json.out.substr(start + 9, 10) + " " + json.out.substr(start + 20, 8);

  auto html = tolvar_log({"--runs", "--html", page_path(), node.root()});
  EXPECT_EQ(html.exit_status, 0) << html.err;
  std::string page = read_file(page_path());
  // The same five counts as in expect_the_run, under the day instead of the log line.
  EXPECT_EQ(bar_counts(page), (std::map<std::string, std::string>{{day + " delivered", "2"},
                                                                  {day + " answered", "1"},
                                                                  {day + " kept", "2"},
                                                                  {day + " damaged", "1"},
                                                                  {day + " failed", "1"}}));
  auto runs = table_rows(page, "runs");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0][0], "1") << "the run's number in the journal";
  EXPECT_EQ(runs[0][1], started + " UTC");
  EXPECT_EQ(runs[0][2], "receive, status 0");
  // Six and not seven: the damaged rest does not count as a packet received.
  EXPECT_EQ(runs[0][3], "6");
  // The errors the log's page lists, from the journal's messages; the
  // journal does not tell the LFF of a game's first join request from any
  // other, and lists it too.
  tolvar_log({"--html", node.path("log.html"), node.root()});
  auto errors = table_rows(page, "errors");
  auto lff = std::find_if(errors.begin(), errors.end(),
                          [](const std::vector<std::string>& row) { return row[0] == "LFF"; });
  // Guards the erase below, which must not be given end().
  ASSERT_NE(lff, errors.end());
  errors.erase(lff);
  EXPECT_EQ(errors, table_rows(read_file(node.path("log.html")), "errors"));
  // What waits is read from the node's folder, so it does not depend on whether the log or the
  // journal tells of the runs.
  EXPECT_EQ(table_rows(page, "waiting"), table_rows(read_file(node.path("log.html")), "waiting"));
  EXPECT_EQ(testing::outside_references(page), std::vector<std::string>{});
  EXPECT_EQ(page.find("<script>"), std::string::npos);

  // The two output forms exclude each other, which is an error of usage (2) and not a finding (1).
  auto clash = tolvar_log({"--runs", "--json", "--html", page_path(), node.root()});
  EXPECT_EQ(clash.exit_status, 2);
}

TEST_F(node_after_a_run, APageThatCannotBeWrittenSaysWhereAndWhy) {
  // The folders on the way to the page are not created. The message names the path as it was
  // given, followed by the system's own reason.
  auto run = tolvar_log({"--html", node.path("no/such/folder/page.html"), node.root()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "tolvar-log: cannot write " + node.path("no/such/folder/page.html") +
                         ": No such file or directory\n");
  // The same clash as in the journal's test with the options the other way round and without
  // --runs.
  auto clash = tolvar_log({"--html", page_path(), "--json", node.root()});
  EXPECT_EQ(clash.exit_status, 2);
}

// A log of 100,000 packets over 1,000 runs, in 200 games, with errors and
// kept packets among them: the page sums them and stays small.
TEST(NodePage, AHundredThousandPacketsMakeASmallPage) {
  node_dir node;
  node.lay_out();
  // 1,000 runs of 100 packets each.
  std::string log = long_receive_log(1000, 100);
  write_file(node.log_path(), log);
  auto text = tolvar_log({"--since", "1", node.root()});
  auto html = tolvar_log({"--html", node.path("page.html"), node.root()});
  EXPECT_EQ(html.exit_status, 1) << html.err;
  std::string page = read_file(node.path("page.html"));
  EXPECT_LT(page.size(), 2u * 1024 * 1024);
  auto columns = elements_of_class(page, "column");
  // With at most 60 columns for 1,000 runs, a column has to stand for several runs, so its counts
  // are sums.
  EXPECT_LE(columns.size(), 60u);
  std::size_t delivered = 0, kept = 0;
  for (const auto& column : columns) {
    delivered += std::stoul(column["data-delivered"]);
    kept += std::stoul(column["data-kept"]);
  }
  EXPECT_EQ(delivered, number_after(text.out, "game data delivered   "));
  // Grouping must lose nothing. In this log a packet is either delivered or kept, so the two sums
  // over all columns make up the packets received.
  EXPECT_EQ(delivered + kept, number_after(text.out, "packets received      "));
  EXPECT_EQ(table_rows(page, "runs").size(), 20u);
  // 50 of the 200 games get a row, and the other 150 are given as a number.
  EXPECT_EQ(table_rows(page, "games").size(), 50u);
  EXPECT_NE(page.find("and 150 more games"), std::string::npos);
}

// The seam for a dated source (the journal of events): runs that carry their
// dates are counted per day, in UTC, and dated in the table of runs.
TEST(NodePage, DatedRunsAreCountedPerDayInUtc) {
  // Calls node_page directly with a history made by hand, so that the runs can lie at exact
  // seconds, which a run of the program could not give.
  tools::run_history history;
  history.dated = true;
  auto run_at = [](std::int64_t seconds, std::size_t delivered, std::size_t kept) {
    tools::run_summary run;
    run.started_utc = seconds;
    run.delivered = delivered;
    run.kept = kept;
    return run;
  };
  // The second and third runs are one second apart but on different days in UTC. Counted in a zone
  // one hour ahead, both would fall on the 22nd. The last two share a day, which gives 2 + 3 = 5
  // delivered.
  history.runs = {run_at(1797724799, 4, 0),   // 2026-12-19 23:59:59
                  run_at(1797897599, 1, 0),   // 2026-12-21 23:59:59
                  run_at(1797897600, 2, 1),   // 2026-12-22 00:00:00
                  run_at(1797940000, 3, 0)};  // 2026-12-22 11:46:40
  std::string page = tools::node_page(history, {"journal", false, {}});
  EXPECT_EQ(bar_counts(page), (std::map<std::string, std::string>{{"2026-12-19 delivered", "4"},
                                                                  {"2026-12-21 delivered", "1"},
                                                                  {"2026-12-22 delivered", "5"},
                                                                  {"2026-12-22 kept", "1"}}));
  // The 20th has no run: it gets no bar in the map above but still a column, with 0 runs.
  std::vector<std::string> days;
  for (const auto& column : elements_of_class(page, "column")) {
    days.push_back(column["data-column"] + ":" + column["data-runs"]);
  }
  EXPECT_EQ(days, (std::vector<std::string>{"2026-12-19:1", "2026-12-20:0", "2026-12-21:1",
                                            "2026-12-22:2"}))
      << "a quiet day shows as one";
  auto runs = table_rows(page, "runs");
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0][1], "2026-12-22 11:46:40 UTC") << "the latest first";
  EXPECT_NE(page.find("Packets per day by outcome (UTC)"), std::string::npos);

  // Dates centuries apart are not drawn as a century of days.
  history.runs = {run_at(0, 1, 0), run_at(INT64_C(9000000000000), 1, 0)};
  // One column per day would make about 104 million of them (9,000,000,000,000 / 86,400), so the
  // two runs get one column each.
  EXPECT_EQ(elements_of_class(tools::node_page(history, {"journal", false, {}}), "column").size(),
            2u);
}

}  // namespace
}  // namespace tolvar
