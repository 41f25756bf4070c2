/*
 * Checks the run journal, a text file with one JSON object on each line, from both sides. The
 * first tests build lines in memory and parse them back, among them damaged ones. The later ones
 * use files: whole runs are written by the begin, message and end calls, in that order, then read
 * back and grouped by run number, and an oversized journal is read from its tail.
 */
#include "frame/journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "frame/journal_reader.h"
#include "frame/node_folder.h"
#include "support/fixed_clock.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::scoped_cwd;

TEST(Journal, ALineIsOneFlatObjectThatReadsBackWithEveryByteOfItsTexts) {
  std::string remote("Go\x01\xff\"\\\r\n", 8);
  std::string line = journal_line(1797938516123, 7, 4242, run_mode::receive, EVENT_MESSAGE,
                                  journal_fields()
                                      .text("code", "GGR")
                                      .text("text", remote)
                                      .number("offset", 24)
                                      .null("sha256"));
  EXPECT_EQ(line,
            "{\"time\":\"2026-12-22T11:21:56.123Z\",\"run\":7,\"pid\":4242,\"mode\":\"receive\","
            "\"event\":\"message\",\"code\":\"GGR\",\"text\":\"Go\\u0001\\u00ff\\\"\\\\\\r\\n\","
            "\"offset\":24,\"sha256\":null}\n");
  // The parser takes a line without its LF, so the last character is cut off.
  std::optional<journal_entry> entry = parse_journal_line(line.substr(0, line.size() - 1));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->time, 1797938516123u);
  EXPECT_EQ(entry->run, 7u);
  EXPECT_EQ(entry->pid, 4242);
  EXPECT_EQ(entry->mode, "receive");
  EXPECT_EQ(entry->event, "message");
  EXPECT_EQ(entry->text("text"), remote);
  EXPECT_EQ(entry->field("offset")->number, 24u);
  EXPECT_EQ(entry->field("sha256")->type, journal_value::kind::null);
  // Writing the parsed entry again must give the same bytes, which also checks the order of the
  // fields.
  EXPECT_EQ(journal_entry_json(*entry) + "\n", line);
}

TEST(Journal, LinesThatAreNotItsOwnArePassedOverAndCounted) {
  std::string good =
      "{\"time\":\"2026-12-22T11:21:56.123Z\",\"run\":1,\"pid\":9,\"mode\":\"send\","
      "\"event\":\"run_start\"}";
  // Among these are a line cut in mid-key, a time that does not parse, a run number given as text,
  // bytes after the object, an unknown escape and an array in place of an object.
  const char* const bad[] = {
      "{\"time\":\"2026-12-22T11:21:56.123Z\",\"run\":1,\"pid\":9,\"mode\":\"send\",\"ev",
      "{\"time\":\"yesterday\",\"run\":1,\"pid\":9,\"mode\":\"send\",\"event\":\"run_start\"}",
      "{\"time\":\"2026-12-22T11:21:56.123Z\",\"run\":\"1\",\"pid\":9,\"event\":\"run_start\"}",
      "{\"time\":\"2026-12-22T11:21:56.123Z\",\"run\":1,\"pid\":9,\"event\":\"x\"} trailing",
      "{\"time\":\"2026-12-22T11:21:56.123Z\",\"run\":1,\"pid\":9,\"event\":\"\\q\"}",
      "[1,2,3]",
  };
  std::string text = good + "\n";
  for (const char* line : bad) text += std::string(line) + "\n";
  text += good;  // a last line without its LF still reads
  std::size_t unreadable = 0;
  EXPECT_EQ(read_journal_entries(text, &unreadable).size(), 2u);
  // A damaged line costs no more than itself: the good lines before and after are both read, and
  // each bad one is counted once.
  EXPECT_EQ(unreadable, std::size(bad));
}

TEST(Journal, ANewRunDrawsItsNumberFromTheHighestInTheLinesBeforeIt) {
  auto line = [](std::uint64_t run) {
    return journal_line(1797938516123, run, 4242, run_mode::send, EVENT_RUN_END,
                        journal_fields().number("status", 0));
  };
  EXPECT_EQ(highest_run_number(""), 0u);
  EXPECT_EQ(highest_run_number(line(7) + line(12) + line(9)), 12u) << "not the last, the highest";
  // Lines without a run number add nothing. The first 45 bytes of the last line reach just past
  // "run":5 and its comma, so it cannot be parsed whole, yet its number must not be given out
  // again.
  EXPECT_EQ(highest_run_number(line(3) + "garbage\n{\"x\":1}\n" + line(5).substr(0, 45)), 5u)
      << "a line cut short after its number still counts";
}

TEST(Journal, EachRunDrawsTheNextNumberAndIsReadBackWithItsStartEndAndStatus) {
  node_dir node;
  scoped_cwd in_node(node.root());
  // The seconds and the 123 milliseconds together make the start time checked below,
  // 1797938516123.
  testing::fixed_clock clock(1797938516, {11, 21, 56}, 123);
  scoped_clock fixed(clock);
  // Both runs share one process and one fixed time, so it is the number drawn at the start that
  // keeps them apart.
  for (int run = 0; run < 2; ++run) {
    journal_begin_run(run_mode::send, {"tolvar", "/S", "/IChess"});
    journal_message("SPR", "/R,/I,/Y,/T needed to use REQ.\r\n", "");
    journal_end_run(1, 0);
  }
  std::string text = read_file(node.data_dir() + "TOLVAR/" + JOURNAL_FILE_NAME);
  std::vector<journal_run> runs = journal_runs(read_journal_entries(text));
  ASSERT_EQ(runs.size(), 2u) << text;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].run, i + 1);
    EXPECT_EQ(runs[i].mode, "send");
    EXPECT_EQ(runs[i].start, 1797938516123u);
    EXPECT_TRUE(runs[i].ended);
    EXPECT_EQ(runs[i].status, 1u);
    EXPECT_EQ(runs[i].command, "tolvar /S /IChess");
    // The events are the start, the message and the end, in the order written, so index 1 is the
    // message.
    ASSERT_EQ(runs[i].events.size(), 3u);
    EXPECT_EQ(runs[i].events[1].text("code"), "SPR");
    // The message was passed with a CR LF, which the journal leaves off.
    EXPECT_EQ(runs[i].events[1].text("text"), "/R,/I,/Y,/T needed to use REQ.");
  }
}

TEST(Journal, AJournalFarPastItsBoundIsReadFromItsLastWholeLinesOnly) {
  node_dir node;
  std::string path = journal_path(node.data_dir());
  // The folder must exist before the files are written into it.
  ASSERT_EQ(ensure_folder(node_folder(node.data_dir())), 0);
  std::string last = journal_line(1797938516123, 3, 9, run_mode::send, EVENT_RUN_END,
                                  journal_fields().number("status", 0).number("signal", 0));
  // The filler alone is as long as the read limit, so reading starts inside it. That first line is
  // incomplete and is dropped through its LF, which makes the bytes passed over the limit plus
  // one.
  testing::write_file(path, std::string(JOURNAL_READ_LIMIT, 'x') + "\n" + last);
  // The older part is read as well, so the same line turns up twice in the text.
  testing::write_file(path + JOURNAL_OLD_PART_SUFFIX, last);
  journal_text read = read_journal_text(path);
  EXPECT_TRUE(read.found);
  EXPECT_EQ(read.passed_over, JOURNAL_READ_LIMIT + 1);
  EXPECT_EQ(read.text, last + last);
  EXPECT_FALSE(read_journal_text(node.path("nothing")).found);
  // A journal that is not there is told apart from an empty one by the found flag and the error
  // number.
  EXPECT_EQ(read_journal_text(node.path("nothing")).error, ENOENT);
}

}  // namespace
}  // namespace tolvar
