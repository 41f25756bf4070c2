/*
 * Checks that packets are appended to a packet file with the right bytes. Expected bytes come from
 * the test_packet builder or from literals, and the file is read back after the call.
 * append_packet() takes headers, nodes and text for a path the caller gives, while
 * append_short_packet() writes a packet without text to P1.NET in a given directory and sets the
 * lengths itself. A directory that does not exist ends the run.
 */
#include "packets/packet_writer.h"

#include <gtest/gtest.h>

#include "frame/run_end.h"
#include "support/captured_stream.h"
#include "support/node_dir.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::scoped_cwd;
using testing::test_packet;
using testing::write_file;

class PacketWriter : public ::testing::Test {
 protected:
  node_dir node;
  scoped_cwd in_node{node.root()};

  // A packet from this node to node 5.
  static test_packet sent(std::string_view text) {
    return test_packet().to_node(5).from_node(10).game_id("CHESS").game_type("BOARD").text(text);
  }
  // The game header does not depend on the text, so an empty packet is enough to obtain it.
  static game_header game() { return sent("").game(); }
};

TEST_F(PacketWriter, AppendsAfterThePacketsTheFileHoldsAlready) {
  std::string path = node.packets_path();
  std::string earlier = sent("one").bytes() + sent("two").bytes();
  write_file(path, earlier);
  // The two earlier packets have to stay in front unchanged, since the file is a queue that may
  // already hold packets not yet sent.
  append_packet(sent("three").net(), game(), {}, path, std::string("three"));
  EXPECT_EQ(read_file(path), earlier + sent("three").bytes());
}

TEST_F(PacketWriter, WritesTheNodeListOnlyWhenListCountIsSetAndBodyLengthBytesOfText) {
  std::string path = node.packets_path();
  // The builder sets body_length to 20 + 4 for "text". The longer buffer passed below must be cut
  // to those four bytes, or the extra ones would be read as the start of another packet.
  test_packet broadcast = sent("text").node_list({1, 2, 3});
  // The text buffer may hold more than body_length says (its NUL, for one).
  append_packet(broadcast.net(), broadcast.game(), broadcast.nodes(), path,
                std::string("text and more"));
  std::string bytes = read_file(path);
  ASSERT_EQ(bytes.size(), 24u + 6 + 20 + 4);
  EXPECT_EQ(bytes.substr(24, 6), std::string("\x01\x00\x02\x00\x03\x00", 6));
  EXPECT_EQ(bytes.substr(50), "text");
}

TEST_F(PacketWriter, ShortPacketGetsBodyLength20AndNoNodeListWhileTheCallersHeaderKeepsItsOwn) {
  net_header header = sent("").net();
  // Both values are wrong for a short packet on purpose. The file must show 20 and 0, giving 24 +
  // 20 = 44 bytes, while the caller's header still holds what was set here.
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
  // The percent sign shows that the path is printed as plain text and not taken for part of a
  // format string.
  std::string dir = node.path("no/such/directory/with a % sign/");
  testing::capture(testing::standard_stream::output);
  // The end of the run arrives as an exception, after the message has gone to the console and the
  // log, so the test can catch it and check both.
  EXPECT_THROW(append_short_packet(game(), sent("").net(), dir), run_ended);
  std::string entry =
      "Tolvarix Error(GBF): Error: Bad File or Directory '" + dir + "P1.NET'\r\nAborted..\r\n";
  EXPECT_EQ(testing::captured(testing::standard_stream::output), entry);
  EXPECT_EQ(node.log(), entry);
  EXPECT_FALSE(testing::file_exists(node.path("no")));
}

}  // namespace
}  // namespace tolvar
