/*
 * Logs messages in a temporary node directory and compares both places they can reach, the log
 * file and the captured console, byte for byte. Messages that end the run do so by throwing
 * run_ended, which the fixture's helper catches and reports, so a test can go on to look at what
 * was written before the end.
 */
#include "frame/event_log.h"

#include <gtest/gtest.h>

#include "frame/run_end.h"
#include "support/captured_stream.h"
#include "support/fixed_clock.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::fixed_clock;
using testing::node_dir;
using testing::scoped_cwd;

class EventLog : public ::testing::Test {
 protected:
  // The directory must be declared before the change into it: members are built in this order and
  // destroyed in reverse, so its root is known when it is entered and it is left before it goes
  // away.
  node_dir node;
  scoped_cwd in_node{node.root()};

  // Runs `log` and gives what it showed on the console; `ended` tells whether
  // the run ended inside it.
  template <typename F>
  std::string console_of(F log, bool* ended = nullptr) {
    testing::capture(testing::standard_stream::output);
    bool threw = false;
    // The exception is caught here so that the capture begun above is still collected below. A run
    // that ends inside the call must carry exit status 1.
    try {
      log();
    } catch (const run_ended& end) {
      threw = true;
      EXPECT_EQ(end.exit_status(), 1);
    }
    if (ended != nullptr) *ended = threw;
    return testing::captured(testing::standard_stream::output);
  }
};

TEST_F(EventLog, FlagsDecideConsoleAndPrefix) {
  struct {
    std::uint16_t flags;
    std::string logged;
    std::string shown;
  } cases[] = {
      {0, "text\r\n", ""},
      {LOG_ECHO, "text\r\n", "text\r\n"},
      {LOG_ERROR, "Tolvarix Error(XYZ): text\r\n", ""},
      {LOG_ERROR | LOG_ECHO, "Tolvarix Error(XYZ): text\r\n", "Tolvarix Error(XYZ): text\r\n"},
  };
  // The log file keeps growing across the cases while the console is captured anew for each, so
  // the expected log is summed up: after the second case it holds the text twice.
  std::string expected_log;
  for (const auto& c : cases) {
    // Starts out true so that the check below fails unless the helper really set it.
    bool ended = true;
    EXPECT_EQ(console_of([&] { log_event("XYZ", "text\r\n", c.flags); }, &ended), c.shown);
    EXPECT_FALSE(ended);
    expected_log += c.logged;
    EXPECT_EQ(node.log(), expected_log) << "flags " << c.flags;
  }
}

TEST_F(EventLog, AMessageOnItsOwnLineEndsFirstTheLineThisRunLeftOpen) {
  // Console and log each remember whether their own line is open. The first entry leaves both
  // open, so "waiting" puts a line end before itself in both; "again" finds both closed and adds
  // none. The entry without echo opens the log's line alone, so "last" adds a line end in the log
  // but not on the console.
  std::string shown = console_of([] {
    log_event("", "  Recieving Chess/Board...", LOG_ECHO);
    log_event("XYZ", "waiting\r\n", LOG_ERROR | LOG_ECHO | LOG_OWN_LINE);
    log_event("XYZ", "again\r\n", LOG_ERROR | LOG_ECHO | LOG_OWN_LINE);
    log_event("", "in the log only", 0);
    log_event("XYZ", "last\r\n", LOG_ERROR | LOG_ECHO | LOG_OWN_LINE);
  });
  EXPECT_EQ(shown,
            "  Recieving Chess/Board...\r\nTolvarix Error(XYZ): waiting\r\n"
            "Tolvarix Error(XYZ): again\r\nTolvarix Error(XYZ): last\r\n");
  EXPECT_EQ(node.log(),
            "  Recieving Chess/Board...\r\nTolvarix Error(XYZ): waiting\r\n"
            "Tolvarix Error(XYZ): again\r\nin the log only\r\nTolvarix Error(XYZ): last\r\n");
}

TEST_F(EventLog, FatalTextWithoutLineEndSharesItsLineWithTheAbortLine) {
  bool ended = false;
  std::string shown = console_of(
      [] { log_event("A10", "10k message limit Reached!", LOG_ABORT | LOG_ERROR | LOG_ECHO); },
      &ended);
  EXPECT_TRUE(ended);
  // The abort text is joined on directly, with no blank or line end put between.
  std::string line = "Tolvarix Error(A10): 10k message limit Reached!Aborted..\r\n";
  EXPECT_EQ(shown, line);
  EXPECT_EQ(node.log(), line);
}

TEST_F(EventLog, FatalTextWithLineEndIsFollowedByTheAbortLine) {
  std::string shown = console_of([] {
    log_event("SPR", "/R,/I,/Y,/T needed to use REQ.\r\n", LOG_ABORT | LOG_ERROR | LOG_ECHO);
  });
  std::string lines = "Tolvarix Error(SPR): /R,/I,/Y,/T needed to use REQ.\r\nAborted..\r\n";
  EXPECT_EQ(shown, lines);
  EXPECT_EQ(node.log(), lines);
}

TEST_F(EventLog, PercentSignsAreNeverTakenAsFormats) {
  std::string shown = console_of([] { log_event("", "100%s %d %n\r\n", LOG_ECHO); });
  EXPECT_EQ(shown, "100%s %d %n\r\n");
  EXPECT_EQ(node.log(), "100%s %d %n\r\n");
}

TEST_F(EventLog, LogThatCannotBeOpenedEndsTheRunWhateverTheFlags) {
  // The log directory now names a folder that does not exist. Even flags 0, which otherwise show
  // nothing, must give the console message and end the run.
  node.write_config(node.path("no-such-dir/"), node.data_dir(), 0);
  for (std::uint16_t flags : {0, 4, 6}) {
    bool ended = false;
    EXPECT_EQ(console_of([&] { log_event("XYZ", "text\r\n", flags); }, &ended),
              "Error in logfile!\r\n");
    EXPECT_TRUE(ended);
  }
}

TEST_F(EventLog, MissingConfigEndsTheRunAndLosesTheMessage) {
  std::remove(node.path("CONFIG.DAT").c_str());
  bool ended = false;
  EXPECT_EQ(console_of([] { log_event("", "text\r\n", LOG_ECHO); }, &ended),
            "CONFIG.DAT not found.\r\n");
  EXPECT_TRUE(ended);
  EXPECT_EQ(node.log(), "");
}

TEST_F(EventLog, StartLinePadsTheHourWithABlank) {
  // The hour is two wide with a blank in front, while minutes and seconds are filled with zeros:
  // {9, 5, 7} gives " 9:05.07".
  struct {
    time_of_day time;
    const char* line;
  } cases[] = {
      {{9, 5, 7}, "#Tolvarix: v1.00  9:05.07\r\n"},
      {{0, 0, 0}, "#Tolvarix: v1.00  0:00.00\r\n"},
      {{10, 0, 9}, "#Tolvarix: v1.00 10:00.09\r\n"},
      {{23, 59, 59}, "#Tolvarix: v1.00 23:59.59\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_start_line("v1.00", c.time), c.line);
}

TEST_F(EventLog, LogStartWritesSeparatorAndStartLineAndShowsNothing) {
  fixed_clock clock(0, {8, 30, 1});
  // The clock is replaced until the end of the scope, so the start line's time is known in
  // advance.
  scoped_clock use(clock);
  EXPECT_EQ(console_of([] { log_start("v1.00"); }), "");
  EXPECT_EQ(node.log(), "\r\n#Tolvarix: v1.00  8:30.01\r\n");
}

}  // namespace
}  // namespace tolvar
