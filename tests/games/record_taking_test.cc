/*
 * Follows records from the inbound file through the taking file to a consumer. Opening a
 * record_take in take mode moves the whole records of the inbound file to a taking file beside it;
 * next hands them out in order, mark_done records how far the consumer has come, and finish clears
 * up. A place file keeps that progress between takes, along with a note of a move under way, so a
 * later record_take can go on from what an earlier one left. Keep mode shows the same records
 * without changing the files.
 */
#include "games/record_taking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/append.h"
#include "games/game_records.h"
#include "support/file_size_limit.h"
#include "support/node_dir.h"
#include "support/platform.h"

namespace tolvar {
namespace {

using testing::file_exists;
using testing::node_dir;
using testing::read_file;
using testing::write_file;

std::string records(const std::vector<std::string>& data) {
  std::string bytes;
  for (const std::string& d : data) bytes += format_record(d);
  return bytes;
}

class RecordTaking : public ::testing::Test {
 protected:
  node_dir node;
  std::string in = node.games_dir() + "chess.in";

  std::string taking() const { return read_file(in + TAKING_SUFFIX); }
  std::string place() const { return read_file(in + PLACE_SUFFIX); }
  // place is the offset in the taking file of the first record not yet done. start and copied note
  // a move under way: the taking file's length before it and the number of bytes it copies. Both
  // are zero when no move is open.
  void write_place(std::uint64_t place, std::uint64_t start = 0, std::uint64_t copied = 0) {
    write_file(in + PLACE_SUFFIX, lay_out_place_line({place, start, copied}));
  }
};

// The data of every record the take hands out from here on.
std::vector<std::string> hand_all(record_take& take) {
  std::vector<std::string> data;
  while (const game_record* record = take.next()) data.push_back(record->data);
  return data;
}

TEST_F(RecordTaking, TakeMovesTheWholeRecordsOutAndCutsTheInboundFile) {
  // The third record holds a NUL and a CR LF; the explicit 6 keeps the bytes behind the NUL, and
  // its length line alone tells where the record ends.
  std::vector<std::string> sent = {"e2e4", "", std::string("a\0b\r\nc", 6), "Added: 5-0\r\n"};
  write_file(in, records(sent));
  {
    record_take take(in, take_mode::take);
    ASSERT_TRUE(take.ok()) << take.error();
    EXPECT_EQ(read_file(in), "");
    EXPECT_EQ(taking(), records(sent));
    EXPECT_EQ(hand_all(take), sent);
    // No mark_done came before this, yet the taking file goes and the place returns to zero:
    // finish settles the records already handed out.
    ASSERT_TRUE(take.finish()) << take.error();
  }
  EXPECT_FALSE(file_exists(in + TAKING_SUFFIX));
  EXPECT_EQ(place(), lay_out_place_line({}));
}

TEST_F(RecordTaking, OnlyRecordsNotMarkedDoneComeAgainAndNewOnesFollowThem) {
  write_file(in, records({"one", "two", "three"}));
  {
    record_take take(in, take_mode::take);
    ASSERT_TRUE(take.ok()) << take.error();
    ASSERT_EQ(take.next()->data, "one");
    ASSERT_TRUE(take.mark_done());
    ASSERT_EQ(take.next()->data, "two");  // handed, never marked done
  }
  write_file(in, records({"four"}));  // arrived meanwhile
  // The first take ended without finish, so the place still stands behind one: two comes again,
  // then three, and four is put in behind them.
  record_take again(in, take_mode::take);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(hand_all(again), (std::vector<std::string>{"two", "three", "four"}));
}

TEST_F(RecordTaking, AllDoneEmptiesTheTakingFileAtClose) {
  write_file(in, records({"one", "two"}));
  {
    record_take take(in, take_mode::take);
    hand_all(take);
    // One call covers both records, since it marks everything handed out so far.
    ASSERT_TRUE(take.mark_done());
  }
  EXPECT_FALSE(file_exists(in + TAKING_SUFFIX));
  record_take again(in, take_mode::take);
  EXPECT_TRUE(hand_all(again).empty());
}

TEST_F(RecordTaking, TakingMoreInOneTakePutsNewRecordsBehind) {
  write_file(in, records({"one"}));
  record_take take(in, take_mode::take);
  ASSERT_EQ(take.next()->data, "one");
  write_file(in, records({"two", "three"}));
  // At this point one is handed out but not yet done; the new records go behind it, and it is not
  // handed out a second time.
  ASSERT_TRUE(take.take_more()) << take.error();
  EXPECT_EQ(hand_all(take), (std::vector<std::string>{"two", "three"}));
  ASSERT_TRUE(take.mark_done());
  // Everything done: the next take starts the taking file afresh.
  write_file(in, records({"four"}));
  ASSERT_TRUE(take.take_more()) << take.error();
  EXPECT_EQ(taking(), records({"four"}));
  EXPECT_EQ(hand_all(take), (std::vector<std::string>{"four"}));
}

TEST_F(RecordTaking, BytesThatAreNotWholeRecordsAreSetAsideNeverTaken) {
  struct {
    const char* name;
    std::string tail;
  } cases[] = {
      {"torn data", "12\r\nonly five"},
      {"torn length", "12"},
      {"damage", "x\r\n" + records({"later"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(in, records({"whole"}) + c.tail);
    {
      record_take take(in, take_mode::take);
      ASSERT_TRUE(take.ok()) << take.error();
      EXPECT_EQ(hand_all(take), std::vector<std::string>{"whole"});
      EXPECT_EQ(take.set_aside_bytes(), c.tail.size());
      // The record whole takes 8 bytes, 1 for the digit, 2 for CR LF and 5 for the data, so the
      // bad bytes begin at offset 8. Everything from there is set aside, even the sound record
      // behind the damage.
      EXPECT_NE(take.set_aside_problem().find("offset 8"), std::string::npos)
          << take.set_aside_problem();
      ASSERT_TRUE(take.finish());
    }
    EXPECT_EQ(read_file(in), "");
    EXPECT_EQ(read_file(in + DAMAGED_SUFFIX), c.tail);
    std::remove((in + DAMAGED_SUFFIX).c_str());
  }
}

TEST_F(RecordTaking, ARecordTornByAKilledRunIsCutBackBeforeTheTake) {
  TOLVAR_SKIP_ON_WINDOWS("it has no file-size limit to stop a write part way");
  write_file(in, records({"whole"}));
  // The record is 20007 bytes with its length line, well past 8192, so it cannot be written whole.
  ASSERT_TRUE(testing::append_and_die_part_way(in, format_record(std::string(20000, 't')), 8192));
  {
    record_take take(in, take_mode::take);
    ASSERT_TRUE(take.ok()) << take.error();
    EXPECT_EQ(hand_all(take), std::vector<std::string>{"whole"});
    EXPECT_NE(take.repaired().find("offset 8"), std::string::npos) << take.repaired();
    // A torn append is cut off, not put aside as damage.
    EXPECT_EQ(take.set_aside_bytes(), 0u);
    ASSERT_TRUE(take.finish());
  }
  EXPECT_FALSE(holds_unfinished_note(in));
  // What is appended after the take lands at the start of the emptied file.
  ASSERT_EQ(append_whole(in, format_record("next")), append_result::appended);
  record_take again(in, take_mode::take);
  EXPECT_EQ(hand_all(again), std::vector<std::string>{"next"});
}

// A consumer killed during a take leaves its note in the place file; the
// next start settles it. Each case is a moment of the kill, laid out as the
// files then stand.
TEST_F(RecordTaking, ATakeLeftUnfinishedIsSettledWithEveryRecordOnce) {
  const std::string earlier = records({"earlier"});  // in the taking file before the take
  const std::string copied = records({"m1", "m2"});  // what the take copied
  const std::string arrived = records({"m3"});       // appended after the kill
  struct {
    const char* moment;
    std::string taking;
    std::string inbound;
  } cases[] = {
      {"after the note", earlier, copied + arrived},
      {"during the copy", earlier + copied.substr(0, 5), copied + arrived},
      {"after the copy", earlier + copied, copied + arrived},
      {"after the cut", earlier + copied, arrived},
      {"after the cut, nothing new", earlier + copied, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    write_file(in + TAKING_SUFFIX, c.taking);
    write_file(in, c.inbound);
    // The taking file was 10 bytes long before the move and 10 more are to come, so a finished
    // copy makes it 20. The place is 0 because not even earlier is done.
    write_place(0, earlier.size(), copied.size());
    std::vector<std::string> expected = {"earlier", "m1", "m2"};
    if (!c.inbound.empty()) expected.push_back("m3");
    {
      // Shown before the real take, which then has to find the same unfinished state on the disk.
      record_take shown(in, take_mode::keep);
      ASSERT_TRUE(shown.ok()) << shown.error();
      EXPECT_EQ(hand_all(shown), expected);
    }
    record_take take(in, take_mode::take);
    ASSERT_TRUE(take.ok()) << take.error();
    EXPECT_EQ(hand_all(take), expected);
    EXPECT_EQ(read_file(in), "");
    // Nothing is marked done yet, so the place is 0, and the note of the move is gone.
    EXPECT_EQ(place(), lay_out_place_line({}));
    ASSERT_TRUE(take.finish());
  }
}

TEST_F(RecordTaking, ASecondConsumerIsRefusedWhileTheFirstHoldsItsTake) {
  write_file(in, records({"one"}));
  record_take first(in, take_mode::take);
  ASSERT_TRUE(first.ok());
  record_take second(in, take_mode::take);
  EXPECT_FALSE(second.ok());
  EXPECT_NE(second.error().find("another consumer"), std::string::npos) << second.error();
  EXPECT_EQ(second.next(), nullptr);
  EXPECT_EQ(first.next()->data, "one");
}

TEST_F(RecordTaking, KeepShowsWhatATakeWouldHandAndChangesNoFile) {
  write_file(in + TAKING_SUFFIX, records({"done", "pending"}));
  // The record done takes 7 bytes, so the place is 7 and pending is the first to be shown.
  write_place(records({"done"}).size());
  write_file(in, records({"new"}) + "7\r\nto");
  std::string place_before = place();
  record_take take(in, take_mode::keep);
  ASSERT_TRUE(take.ok()) << take.error();
  EXPECT_EQ(hand_all(take), (std::vector<std::string>{"pending", "new"}));
  // The torn record is 5 bytes: the digit 7, CR, LF and the two letters that arrived. They are
  // counted, but no damaged file is made.
  EXPECT_EQ(take.set_aside_bytes(), 5u);
  EXPECT_FALSE(take.mark_done());
  EXPECT_EQ(taking(), records({"done", "pending"}));
  EXPECT_EQ(place(), place_before);
  EXPECT_EQ(read_file(in), records({"new"}) + "7\r\nto");
  EXPECT_FALSE(file_exists(in + DAMAGED_SUFFIX));
}

TEST_F(RecordTaking, AMissingInboundFileIsNothingArrived) {
  record_take take(in, take_mode::take);
  ASSERT_TRUE(take.ok()) << take.error();
  EXPECT_EQ(take.next(), nullptr);
  EXPECT_FALSE(file_exists(in));
}

TEST_F(RecordTaking, ADamagedPlaceFileIsReportedAndLeftAlone) {
  write_file(in, records({"one"}));
  write_file(in + PLACE_SUFFIX, "12\r\n");
  record_take take(in, take_mode::take);
  EXPECT_FALSE(take.ok());
  EXPECT_NE(take.error().find("place line"), std::string::npos) << take.error();
  // Without a readable place there is no telling which records are done, so nothing may be moved.
  EXPECT_EQ(read_file(in), records({"one"}));
  EXPECT_EQ(place(), "12\r\n");
}

TEST(PlaceLine, ReadsBackWhatIsWrittenAndNothingElse) {
  take_place written{123, 45, 6789};
  std::string line = lay_out_place_line(written);
  EXPECT_EQ(line.size(), PLACE_LINE_LENGTH);
  take_place read;
  ASSERT_TRUE(parse_place_line(line, read));
  EXPECT_EQ(read.place, 123u);
  EXPECT_EQ(read.start, 45u);
  EXPECT_EQ(read.copied, 6789u);
  // The three replacements keep the length, so a check of the length alone would let them through.
  for (std::string bad :
       {line.substr(1), line + "x", std::string(line).replace(3, 1, "x"),
        std::string(line).replace(20, 1, "0"), std::string(line).replace(62, 1, "\n")}) {
    EXPECT_FALSE(parse_place_line(bad, read)) << bad;
  }
}

}  // namespace
}  // namespace tolvar
