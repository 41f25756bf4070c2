// The journal of events from outside: runs at once that take it past its
// bound, and a journal that cannot be written, which must never cost a
// packet.

#include "frame/journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frame/child_process.h"
#include "frame/journal_reader.h"
#include "support/node_dir.h"
#include "support/output.h"
#include "support/platform.h"
#include "support/run_program.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::write_file;

std::string journal_of(const node_dir& node) { return journal_path(node.data_dir()); }

// Lines of an earlier run, as many as take the journal to `size` bytes or
// just under it.
std::string earlier_lines(std::size_t size) {
  // The loop stops before the line that would overshoot, so the result ends on a whole line and
  // falls short of `size` by less than one line. `n` goes into both the time and the "line" field,
  // which keeps the lines distinct.
  std::string lines;
  for (std::uint64_t n = 1;; ++n) {
    std::string line = journal_line(1797938516000 + n, 1, 1, run_mode::receive, EVENT_MESSAGE,
                                    journal_fields().text("code", "GGR").number("line", n));
    if (lines.size() + line.size() > size) return lines;
    lines += line;
  }
}

TEST(JournalBound, RunsAtOnceRotateItOnceAndLeaveEveryLineWholeInOnePartOrTheOther) {
  node_dir node;
  const int runs = 12;
  // Twelve runs write three events each, 36 lines in all. The 3000 bytes left would hold them only
  // at about 83 bytes a line, so the runs together must pass the limit.
  std::string earlier = earlier_lines(JOURNAL_SIZE_LIMIT - 3000);
  ASSERT_TRUE(std::filesystem::create_directory(node.data_dir() + "TOLVAR"));
  write_file(journal_of(node), earlier);
  // Rotation has to replace this older part. Were the journal rotated twice, `earlier` would be
  // pushed out in its turn, and the prefix check below would fail.
  write_file(journal_of(node) + JOURNAL_OLD_PART_SUFFIX, "the part before, which goes\n");

  std::vector<child_process> started;
  // All runs are started before the first is waited for, so that their writes and the rotation can
  // overlap.
  for (int run = 0; run < runs; ++run) {
    started.push_back(testing::start_tolvar(
        node.root(), {"/S", "/R", "/IChess", "/YBoard", "/T" + std::to_string(100 + run)}));
  }
  for (child_process& run : started) EXPECT_EQ(run.wait().exit_status, 0);

  std::string old_part = read_file(journal_of(node) + JOURNAL_OLD_PART_SUFFIX);
  std::string current = read_file(journal_of(node));
  EXPECT_EQ(old_part.substr(0, earlier.size()), earlier) << "the journal became the old part";
  EXPECT_LE(old_part.size(), JOURNAL_SIZE_LIMIT);
  EXPECT_LE(current.size(), JOURNAL_SIZE_LIMIT);
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(current.back(), '\n');
  EXPECT_EQ(old_part.back(), '\n');

  // The old part goes first, so a run whose lines fall on both sides of the rotation is read in
  // the order it wrote them.
  std::size_t unreadable = 0;
  std::vector<journal_run> found =
      journal_runs(read_journal_entries(old_part + current, &unreadable));
  EXPECT_EQ(unreadable, 0u) << "no line torn or mixed";
  std::map<std::string, int> sends;
  for (const journal_run& run : found) {
    // The filler from earlier_lines is in receive mode; only the runs started here are sends.
    if (run.mode != "send") continue;
    std::string events;
    for (const journal_entry& entry : run.events) events += entry.event + " ";
    EXPECT_EQ(events, "run_start appended run_end ") << "run " << run.run << " pid " << run.pid;
    EXPECT_TRUE(run.ended && run.status == 0);
    // Keyed by run number and pid together: a lost run, or two that share both, leaves fewer than
    // twelve keys.
    ++sends[std::to_string(run.run) + "/" + std::to_string(run.pid)];
  }
  EXPECT_EQ(sends.size(), static_cast<std::size_t>(runs));
}

TEST(JournalBound, AJournalThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
  struct failing_case {
    const char* what;
    bool folder_is_a_file;  // otherwise: the disk is full at the journal's end
    std::string expected_err_start;
  };
  const failing_case cases[] = {
      {"its folder is a file", true, "its folder cannot be made (Not a directory)"},
      {"a full disk", false, "a line could not be written whole (File too large)"},
  };
  for (const failing_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Passes over this case alone, so the other one still runs on Windows.
    if (!c.folder_is_a_file && testing::skipped_on_windows(c.what, "it has no file-size limit")) {
      continue;
    }
    node_dir node;
    std::string earlier = earlier_lines(4000);
    if (c.folder_is_a_file) {
      write_file(node.data_dir() + "TOLVAR", "");
    } else {
      ASSERT_TRUE(std::filesystem::create_directory(node.data_dir() + "TOLVAR"));
      write_file(journal_of(node), earlier);
    }
    std::vector<std::string> args = {"/S", "/R", "/IChess", "/YBoard", "/T5"};
    // The size limit holds for each file by itself: the journal has 100 bytes left after
    // `earlier`, too few for its next line, while the 44-byte packet fits easily in its own file.
    testing::run_result run =
        c.folder_is_a_file ? testing::run_tolvar(node.root(), args)
                           : testing::run_tolvar_limited(node.root(), earlier.size() + 100, args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, testing::BANNER + "Proccessing REQ(5): 27/1.\r\n");
    // Compared whole, not searched: a second message for a later event of the same run would fail
    // here.
    EXPECT_EQ(run.err, "tolvar: cannot write the journal '" + journal_of(node) +
                           "': " + c.expected_err_start + "; the run goes on without it\n");
    EXPECT_EQ(node.packets().size(), 44u) << "the packet went out all the same";
    if (!c.folder_is_a_file) {
      // Part of a line may fit in the 100 bytes, so equality also demands that no such beginning
      // stays behind.
      EXPECT_EQ(read_file(journal_of(node)), earlier) << "nothing torn";
    }
  }
}

}  // namespace
}  // namespace tolvar
