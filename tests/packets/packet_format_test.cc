/*
 * Pins the byte layout of packets and the reading and writing of it. A packet is a 24-byte net
 * header, an optional list of 16-bit node numbers, a 20-byte game header and the text, with
 * numbers stored low byte first. Two sample headers feed the tests, which compare written bytes
 * with literal ones, read them back and then try cut or contradictory input. Reading reports bad
 * input as a damage value, while writing refuses headers that contradict their data by throwing.
 */
#include "packets/packet_format.h"

#include <gtest/gtest.h>

namespace tolvar {
namespace {

// Nearly every byte differs from its neighbours, so swapped fields or a wrong byte order show up
// in the output. A body_length of 20 is a game header without text; tests that add text or nodes
// must change the lengths themselves.
net_header sample_net_header() {
  net_header header;
  header.to_node = 0x0102;
  header.to_user = 0x0304;
  header.from_node = 0x0506;
  header.from_user = 0x0708;
  header.message_type = 27;
  header.minor_type = 0xfffe;
  header.list_count = 0;
  header.sent_time = 0x11223344;
  header.body_length = 20;
  header.reserved = 0xa0b0;
  return header;
}

// "BOARD77" is seven characters, the longest name that still leaves room for a NUL in an
// eight-byte field.
game_header sample_game_header() {
  game_header game;
  set_field_string(game.game_id, "CHESS");
  set_field_string(game.game_type, "BOARD77");
  game.encode_key = 0x1234;
  game.request = REQ_ASK;
  return game;
}

TEST(PacketFormat, NetHeaderIsItsFieldsLittleEndianInOrder) {
  std::string bytes;
  put_net_header(bytes, sample_net_header());
  // The length 24 is given because the literal holds NUL bytes, at which a plain C string would
  // end. As an example of the order, to_node 0x0102 appears as 02 01 and body_length 20 as 14 00
  // 00 00.
  const std::string expected(
      "\x02\x01\x04\x03\x06\x05\x08\x07\x1b\x00\xfe\xff\x00\x00\x44\x33\x22\x11\x14\x00\x00\x00\xb0"
      "\xa0",
      24);
  EXPECT_EQ(bytes, expected);
  net_header back = get_net_header(bytes);
  std::string again;
  put_net_header(again, back);
  // Writing the parsed header again and comparing bytes covers all the fields at once, including
  // reserved.
  EXPECT_EQ(again, expected);
}

TEST(PacketFormat, GameHeaderIsTwoNameFieldsThenKeyAndRequest) {
  std::string bytes;
  put_game_header(bytes, sample_game_header());
  // Eight bytes for each name, then two for the key and two for the request, 20 in all. The names
  // are padded with NULs, and key 0x1234 is stored as 34 12.
  const std::string expected("CHESS\0\0\0BOARD77\0\x34\x12\x01\x00", 20);
  EXPECT_EQ(bytes, expected);
  game_header back = get_game_header(bytes);
  EXPECT_EQ(field_string(back.game_id), "CHESS");
  EXPECT_EQ(field_string(back.game_type), "BOARD77");
  EXPECT_EQ(back.encode_key, 0x1234);
  EXPECT_EQ(back.request, REQ_ASK);
}

TEST(PacketFormat, OnlyRequestsOneToFourAreNotGameData) {
  // Codes above 4 count as game data just like 0, so an unknown request is delivered and not
  // dropped.
  for (std::uint16_t request : {0, 5, 9, 65535}) EXPECT_TRUE(is_game_data(request)) << request;
  for (std::uint16_t request : {1, 2, 3, 4}) EXPECT_FALSE(is_game_data(request)) << request;
}

TEST(PacketFormat, NameFieldsKeepTheBytesBehindTheNul) {
  name_field field{};
  EXPECT_TRUE(set_field_string(field, "abcdef"));
  // Setting "ab" over "abcdef" writes a, b and a NUL and touches nothing further, so "def" stays
  // behind them. Reading stops at the NUL and gives "ab".
  EXPECT_TRUE(set_field_string(field, "ab"));
  EXPECT_EQ(std::string(field.data(), 8), std::string("ab\0def\0\0", 8));
  EXPECT_EQ(field_string(field), "ab");

  EXPECT_TRUE(set_field_string(field, "1234567"));
  EXPECT_EQ(std::string(field.data(), 8), std::string("1234567\0", 8));
  // A refused name leaves the field as it was, so the caller must look at the returned bool to
  // notice that the old name is still there.
  EXPECT_FALSE(set_field_string(field, "12345678")) << "eight characters leave no room for the NUL";
  EXPECT_EQ(std::string(field.data(), 8), std::string("1234567\0", 8));

  name_field full;
  full.fill('x');
  EXPECT_EQ(field_string(full), "xxxxxxxx") << "a field without a NUL reads as its eight bytes";
}

TEST(PacketFormat, BroadcastLayoutCarriesTheNodeListBetweenTheHeaders) {
  net_header header = sample_net_header();
  header.list_count = 3;
  // body_length counts the game header and the text but not the node list, whose size follows from
  // list_count.
  header.body_length = 20 + 100;
  std::string text(100, 't');
  std::string bytes = lay_out_packet(header, {1, 2, 65535}, sample_game_header(), text);
  // 24 for the net header, 3 * 2 for the nodes, 20 for the game header and 100 for the text make
  // 150. The nodes therefore start at 24, the game header at 30 and the text at 50.
  ASSERT_EQ(bytes.size(), 150u);
  EXPECT_EQ(bytes.substr(24, 6), std::string("\x01\x00\x02\x00\xff\xff", 6));
  EXPECT_EQ(bytes.substr(30, 5), "CHESS");
  EXPECT_EQ(bytes.substr(50), text);

  // The bytes do not say which layout they have, so the caller must name it. The outbound one
  // expects the node list between the headers.
  auto taken = take_packet(bytes, 0, packet_layout::outbound);
  ASSERT_EQ(taken.damage, packet_damage::none);
  EXPECT_EQ(taken.value.node_list, (std::vector<std::uint16_t>{1, 2, 65535}));
  EXPECT_EQ(taken.value.text, text);
  EXPECT_EQ(taken.next, 150u);
}

TEST(PacketFormat, InboundLayoutHasNoNodeListAndTheNextPacketFollowsTheBody) {
  net_header header = sample_net_header();
  header.body_length = 23;
  game_header game = sample_game_header();
  game.request = REQ_NONE;
  std::string file = lay_out_packet(header, {}, game, "abc");
  header.body_length = 20;
  file += lay_out_packet(header, {}, sample_game_header(), "");

  auto first = take_packet(file, 0, packet_layout::inbound);
  ASSERT_EQ(first.damage, packet_damage::none);
  EXPECT_EQ(first.value.text, "abc");
  // The first packet is 24 + 23 = 47 bytes long. The next offset is what a caller passes in to
  // read the packet that follows.
  EXPECT_EQ(first.next, 47u);
  auto second = take_packet(file, first.next, packet_layout::inbound);
  ASSERT_EQ(second.damage, packet_damage::none);
  EXPECT_EQ(second.value.game.request, REQ_ASK);
  EXPECT_EQ(second.next, file.size());
}

TEST(PacketFormat, EveryTruncationOfAPacketIsReportedAsDamage) {
  net_header header = sample_net_header();
  header.list_count = 2;
  header.body_length = 25;
  std::string bytes = lay_out_packet(header, {7, 8}, sample_game_header(), "hello");
  // The whole packet is 24 + 4 + 25 = 53 bytes, so cuts to 0 through 52 bytes are tried, and they
  // fall in each of its parts.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    auto taken = take_packet(std::string_view(bytes).substr(0, size), 0, packet_layout::outbound);
    EXPECT_NE(taken.damage, packet_damage::none) << "cut to " << size;
  }
  EXPECT_EQ(take_packet(bytes, 0, packet_layout::outbound).damage, packet_damage::none);
  // An offset behind the end is reported like a header that is cut short. It must not reach
  // substr() unchecked, which would throw.
  EXPECT_EQ(take_packet(bytes, bytes.size() + 5, packet_layout::outbound).damage,
            packet_damage::short_net_header);
}

TEST(PacketFormat, BodyLengthBelowTheGameHeaderIsDamage) {
  std::string bytes;
  net_header header = sample_net_header();
  // All 20 bytes of the game header are present, so the stated length is the sole reason for the
  // damage. Taking 20 from 19 in unsigned arithmetic would give a huge text length.
  header.body_length = 19;
  put_net_header(bytes, header);
  put_game_header(bytes, sample_game_header());
  EXPECT_EQ(take_packet(bytes, 0, packet_layout::inbound).damage, packet_damage::body_too_short);
}

TEST(PacketFormat, LayingOutLengthsThatLieIsRefused) {
  net_header header = sample_net_header();
  // "short" needs 20 + 5 = 25, not 30. Written out as stated, the packet would make a reader take
  // five bytes of the next one.
  header.body_length = 30;
  EXPECT_THROW(lay_out_packet(header, {}, sample_game_header(), "short"), std::logic_error);
  // The body length is right now, which leaves the list count of 2 against a single node as the
  // cause of the second refusal.
  header.body_length = 20;
  header.list_count = 2;
  EXPECT_THROW(lay_out_packet(header, {1}, sample_game_header(), ""), std::logic_error);
}

}  // namespace
}  // namespace tolvar
