/*
 * Checks what a run prints, logs and returns as its exit status when it ends before any packet is
 * sent or received. Each run gets a fresh node_dir, whose CONFIG.DAT a test may remove or rewrite
 * first; the output is then compared whole, and the log is matched against the start line. The
 * reading of the net argument is checked by a direct call instead, without a run.
 */
#include "app/entry.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "frame/event_log.h"
#include "support/node_dir.h"
#include "support/output.h"
#include "support/platform.h"
#include "support/run_program.h"

namespace tolvar {
namespace {

using testing::BANNER;
using testing::node_dir;
using testing::run_tolvar;

const std::string USAGE =
    "Format: Tolvar  <Options>\r\n"
    "Options:\r\n"
    "  .###  - Net number\r\n"
    "  /C### - Encode Key\r\n"
    "  /Fxxx - Text File\r\n"
    "  /Ixxx - Game ID\r\n"
    "  /M### - Minor Type\r\n"
    "  /R    - Auto-Req\r\n"
    "  /S    - To Send\r\n"
    "  /T### - To Node\r\n"
    "  /Yxxx - Game Type\r\n";
// Used with regex_match, which must cover the entire log, so a match also proves that nothing but
// one start line was written.
const std::regex RUN_START("\r\n#Tolvarix: v1\\.00 [ 12][0-9]:[0-5][0-9]\\.[0-6][0-9]\r\n");

TEST(Entry, NoArgumentsShowsTheUsageAndLogsOnlyTheRunStart) {
  node_dir node;
  auto run = run_tolvar(node.root(), {});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, BANNER + USAGE);
  EXPECT_TRUE(std::regex_match(node.log(), RUN_START)) << node.log();
}

TEST(Entry, EveryRunAddsItsOwnSeparatorAndStartLine) {
  node_dir node;
  run_tolvar(node.root(), {});
  run_tolvar(node.root(), {});
  std::string log = node.log();
  // The hour is padded to two places, so both start lines have the same length even if the clock
  // passes 10 between the runs, and the log splits exactly in half.
  ASSERT_EQ(log.size() % 2, 0u);
  std::string first = log.substr(0, log.size() / 2);
  EXPECT_TRUE(std::regex_match(first, RUN_START)) << log;
  EXPECT_TRUE(std::regex_match(log.substr(log.size() / 2), RUN_START)) << log;
}

TEST(Entry, MissingConfigEndsEveryRunAfterTheBanner) {
  node_dir node;
  std::remove(node.path("CONFIG.DAT").c_str());
  // The first element spells out its type because the loop deduces the element type from it; the
  // bare braces after it give none.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"/S", "/R"}, {"in", ".0"}}) {
    auto run = run_tolvar(node.root(), args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, BANNER + "CONFIG.DAT not found.\r\n");
  }
}

TEST(Entry, LogThatCannotBeOpenedEndsTheRunBeforeTheUsage) {
  node_dir node;
  // The log's folder is one that does not exist, so opening the log fails though the config itself
  // is readable.
  node.write_config(node.path("missing/"), node.data_dir(), 0);
  auto run = run_tolvar(node.root(), {});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, BANNER + "Error in logfile!\r\n");
}

TEST(Entry, ReceiveModeWithoutANetNumberShowsTheUsageAndFails) {
  node_dir node;
  // An empty second argument counts as no net number here, although net_number_from_argument turns
  // "" into 0.
  for (std::vector<std::string> args : {std::vector<std::string>{"in"}, {"in", ""}}) {
    auto run = run_tolvar(node.root(), args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, BANNER + USAGE);
    EXPECT_TRUE(std::regex_match(node.log(), RUN_START)) << node.log();
    close_kept_log();  // a log this process holds keeps its name on Windows
    // The next case would otherwise append a second start line, and RUN_START matches only one.
    std::remove(node.log_path().c_str());
  }
}

TEST(Entry, NetNumberSkipsTheFirstCharacterWhateverItIs) {
  // In "-7" the minus is the skipped character, so 7 remains, while ".-2" keeps its sign. 65535
  // wraps to -1 in 16 signed bits.
  struct {
    const char* argument;
    std::int16_t net;
  } cases[] = {{".3", 3},   {"#12", 12}, {"-7", 7}, {".a", 0},  {"..5", 0},
               {".-2", -2}, {".", 0},    {"", 0},   {". 4", 4}, {".65535", -1}};
  for (const auto& c : cases) EXPECT_EQ(net_number_from_argument(c.argument), c.net) << c.argument;
}

// The start line shows the local time of day. A time zone chosen for the
// child puts the hour before and after 10 o'clock whatever time it is now.
std::string start_line_at_local_hour(int hour) {
  std::time_t now = std::time(nullptr);
  std::tm utc = *std::gmtime(&now);
  int west_of_utc = utc.tm_hour - hour;  // local = UTC - offset
  // A POSIX TZ offset counts hours west of UTC as positive: at 14 UTC, hour 9 gives "TST+5"; at 2
  // UTC, hour 15 gives "TST-13".
  std::string tz = std::string("TST") + (west_of_utc >= 0 ? "+" : "-") +
                   std::to_string(west_of_utc >= 0 ? west_of_utc : -west_of_utc);
  node_dir node;
  run_tolvar(node.root(), {}, {"TZ=" + tz});
  return node.log();
}

TEST(Entry, StartLinePadsAnHourBeforeTenWithABlank) {
  TOLVAR_SKIP_ON_WINDOWS("the local time there follows the system's zone, not TZ");
  std::string log = start_line_at_local_hour(9);
  EXPECT_TRUE(
      std::regex_match(log, std::regex("\r\n#Tolvarix: v1\\.00  9:[0-5][0-9]\\.[0-6][0-9]\r\n")))
      << log;
  log = start_line_at_local_hour(15);
  EXPECT_TRUE(
      std::regex_match(log, std::regex("\r\n#Tolvarix: v1\\.00 15:[0-5][0-9]\\.[0-6][0-9]\r\n")))
      << log;
}

TEST(Entry, HelpAndVersionAnswerBeforeAnyFileIsReadOrWritten) {
  node_dir node;
  // Without its config an ordinary run exits with 1, so status 0 below shows that these options
  // are answered first.
  std::remove(node.path("CONFIG.DAT").c_str());
  for (const char* asked : {"-h", "--help", "--version"}) {
    SCOPED_TRACE(asked);
    auto run = run_tolvar(node.root(), {asked});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, std::string(asked) == "--version" ? "tolvar (Tolvar) v1.00\n" : help_text());
    EXPECT_EQ(node.log(), "") << "nothing is logged";
  }
  const std::string help = help_text();
  for (const char* part :
       {"tolvar /S <options>", "tolvar <inbound file> .<net>", "/T<n>", "/F<file>", "/C<key>",
        "Exit status: 0", "1 after a fatal", "2 when receive mode", "tolvar(1)"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace tolvar
