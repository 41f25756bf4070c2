/*
 * Lays round entries out with lay_out_round, reads the bytes back with read_rounds and compares
 * the two ends. two_packet_round supplies an entry with known values and expect_same compares two
 * entries. Other tests cut the bytes short, spoil a length or overfill the entry, then look at how
 * many rounds came back and how many bytes stayed unread.
 */
#include "tools/round_record.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/byte_order.h"

namespace tolvar::tools {
namespace {

// The two packets differ in all ten fields, so a value taken from the wrong packet shows. The
// second has markup and the bytes 0xff and 0x01 in its names, which must come back unchanged.
round_entry two_packet_round(std::uint32_t number) {
  round_entry round;
  round.number = number;
  round.host_run = 2;
  round.round_of_run = 1;
  round.nodes = {1, 2, 3};
  round.packets.push_back({1, 2, 0, 7, 28, true, carried_outcome::delivered, "CHESS", "BOARD", ""});
  round.packets.push_back(
      {2, 9, 1, 0, 0, false, carried_outcome::dead_letter, "<a&b>", "\xff\x01", "RGD,UDL"});
  round.runs = {{2, 0}, {3, 2}};
  return round;
}

void expect_same(const round_entry& read, const round_entry& written) {
  EXPECT_EQ(read.number, written.number);
  EXPECT_EQ(read.host_run, written.host_run);
  EXPECT_EQ(read.round_of_run, written.round_of_run);
  EXPECT_EQ(read.nodes, written.nodes);
  ASSERT_EQ(read.packets.size(), written.packets.size());
  for (std::size_t i = 0; i < read.packets.size(); ++i) {
    const carried_packet& a = read.packets[i];
    const carried_packet& b = written.packets[i];
    EXPECT_EQ(std::tie(a.from, a.to, a.request, a.encode_key, a.text_length, a.broadcast, a.outcome,
                       a.game_id, a.game_type, a.codes),
              std::tie(b.from, b.to, b.request, b.encode_key, b.text_length, b.broadcast, b.outcome,
                       b.game_id, b.game_type, b.codes));
  }
  // A failed ASSERT leaves this helper but not the test that called it. The index below needs an
  // entry with at least two runs.
  ASSERT_EQ(read.runs.size(), written.runs.size());
  EXPECT_EQ(read.runs[1].exit_status, written.runs[1].exit_status);
}

TEST(RoundRecord, AnEntryLaidOutReadsBackFieldByField) {
  std::string bytes = lay_out_round(two_packet_round(4));
  EXPECT_EQ(bytes.substr(0, 4), "RND1");
  // The length at offset 4 leaves out the mark and itself, 4 + 4 bytes.
  EXPECT_EQ(get_u32le(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(get_u32le(bytes, 8), 4u);
  EXPECT_EQ(get_u32le(bytes, 12), 2u);
  EXPECT_EQ(get_u16le(bytes, 16), 1u);
  EXPECT_EQ(get_u16le(bytes, 18), 3u);
  round_reading reading = read_rounds(bytes);
  ASSERT_EQ(reading.rounds.size(), 1u);
  EXPECT_EQ(reading.unread_bytes, 0u);
  expect_same(reading.rounds[0], two_packet_round(4));
}

// A host killed part way leaves a torn entry behind the whole ones: cut at
// every length, the record reads every whole entry before the cut and
// nothing after it.
TEST(RoundRecord, EveryTruncationKeepsTheWholeEntriesBeforeIt) {
  std::string first = lay_out_round(two_packet_round(1));
  std::string file = first + lay_out_round(two_packet_round(2));
  for (std::size_t length = 0; length <= file.size(); ++length) {
    SCOPED_TRACE(length);
    round_reading reading = read_rounds(std::string_view(file).substr(0, length));
    // If the first entry has L bytes, a cut at L - 1 gives no round and L - 1 unread bytes; a cut
    // at L gives one round and none unread.
    std::size_t whole = length == file.size() ? 2 : length >= first.size() ? 1 : 0;
    ASSERT_EQ(reading.rounds.size(), whole);
    std::size_t read = whole == 2 ? file.size() : whole == 1 ? first.size() : 0;
    EXPECT_EQ(reading.unread_bytes, length - read);
  }
}

TEST(RoundRecord, LengthsThatDoNotAddUpEndTheReading) {
  std::string entry = lay_out_round(two_packet_round(1));
  struct spoiled {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  const spoiled cases[] = {
      {"an entry longer than the limit", 4, ROUND_ENTRY_LIMIT + 1},
      {"more nodes than the entry holds", 18, 0xffff},
      {"a packet count past the entry", 18 + 2 + 6 + 4, 0x7fffffff},
  };
  for (const spoiled& each : cases) {
    SCOPED_TRACE(each.what);
    std::string bytes = entry;
    // The node count at 18 has two bytes; writing four would spill into the first node number at
    // 20. The other two values are four bytes, lowest byte first.
    if (each.at == 18) {
      bytes[18] = static_cast<char>(each.value & 0xff);
      bytes[19] = static_cast<char>(each.value >> 8);
    } else {
      for (int i = 0; i < 4; ++i) bytes[each.at + i] = static_cast<char>(each.value >> (8 * i));
    }
    // A sound entry follows the spoiled one and must stay unread too: the reader does not search
    // onward for the next mark.
    round_reading reading = read_rounds(bytes + entry);
    EXPECT_TRUE(reading.rounds.empty());
    EXPECT_EQ(reading.unread_bytes, 2 * entry.size());
  }
}

TEST(RoundRecord, NamesAndPacketsPastTheirBoundsAreCutAndCounted) {
  round_entry round = two_packet_round(1);
  round.packets[0].codes = std::string(100, 'C');
  // The codes were lengthened first, so the copies of packet 0 made here carry them too.
  round.packets.resize(ROUND_PACKETS_RECORDED + 5, round.packets[0]);
  round_reading reading = read_rounds(lay_out_round(round));
  ASSERT_EQ(reading.rounds.size(), 1u);
  EXPECT_EQ(reading.rounds[0].packets.size(), ROUND_PACKETS_RECORDED);
  EXPECT_EQ(reading.rounds[0].packets_left_out, 5u);
  EXPECT_EQ(reading.rounds[0].packets[0].codes, std::string(ROUND_CODES_LENGTH, 'C'));
}

}  // namespace
}  // namespace tolvar::tools
