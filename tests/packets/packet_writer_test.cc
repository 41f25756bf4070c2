#include "packets/packet_writer.h"

#include <gtest/gtest.h>

#include "frame/run_end.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::scoped_cwd;
using testing::write_file;

class PacketWriter : public ::testing::Test {
 protected:
  node_dir node;
  scoped_cwd in_node{node.root()};

  static net_header header_for(std::size_t text_length, std::uint16_t list_count = 0) {
    net_header header;
    header.to_node = 5;
    header.from_node = 10;
    header.message_type = 27;
    header.minor_type = 1;
    header.list_count = list_count;
    header.sent_time = 1700000000;
    header.body_length = static_cast<std::uint32_t>(20 + text_length);
    return header;
  }
  static game_header game() {
    game_header header;
    set_field_string(header.game_id, "CHESS");
    set_field_string(header.game_type, "BOARD");
    return header;
  }
};

TEST_F(PacketWriter, AppendsAfterThePacketsTheFileHoldsAlready) {
  std::string path = node.net_dir() + "P1.NET";
  std::string earlier = lay_out_packet(header_for(3), {}, game(), "one") +
                        lay_out_packet(header_for(3), {}, game(), "two");
  write_file(path, earlier);
  append_packet(header_for(5), game(), {}, path, std::string("three"));
  EXPECT_EQ(read_file(path), earlier + lay_out_packet(header_for(5), {}, game(), "three"));
}

TEST_F(PacketWriter, WritesTheNodeListOnlyWhenListCountIsSetAndBodyLengthBytesOfText) {
  std::string path = node.net_dir() + "P1.NET";
  // The text buffer may hold more than body_length says (its NUL, for one).
  append_packet(header_for(4, 3), game(), {1, 2, 3}, path, std::string("text and more"));
  std::string bytes = read_file(path);
  ASSERT_EQ(bytes.size(), 24u + 6 + 20 + 4);
  EXPECT_EQ(bytes.substr(24, 6), std::string("\x01\x00\x02\x00\x03\x00", 6));
  EXPECT_EQ(bytes.substr(50), "text");
}

TEST_F(PacketWriter, ShortPacketGetsBodyLength20AndNoNodeListWhileTheCallersHeaderKeepsItsOwn) {
  net_header header = header_for(0);
  header.body_length = 0;
  header.list_count = 4;
  append_short_packet(game(), header, node.net_dir());
  EXPECT_EQ(header.body_length, 0u);
  std::string bytes = node.packets();
  ASSERT_EQ(bytes.size(), 44u);
  net_header written = get_net_header(bytes);
  EXPECT_EQ(written.body_length, 20u);
  EXPECT_EQ(written.list_count, 0);
  EXPECT_EQ(written.to_node, 5);
}

TEST_F(PacketWriter, MissingDirectoryEndsTheRunWithTheWholePathAndCreatesNothing) {
  std::string dir = node.path("no/such/directory/with a % sign/");
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(append_short_packet(game(), header_for(0), dir), run_ended);
  std::string entry =
      "Tolvarix Error(GBF): Error: Bad File or Directory '" + dir + "P1.NET'\r\nAborted..\r\n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), entry);
  EXPECT_EQ(node.log(), entry);
  EXPECT_FALSE(testing::file_exists(node.path("no")));
}

}  // namespace
}  // namespace tolvar
