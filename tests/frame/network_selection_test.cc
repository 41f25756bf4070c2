/*
 * Checks how a net number leads to a network's directory and node number. select_network works on
 * files in the current directory's node, so each NetworkSelection test first writes, cuts or
 * removes the configuration or the networks table and then selects. Selections that must fail are
 * recognised by run_ended and by the message left behind. The NetworkRecord tests cover the parts
 * beneath without files: the record's byte layout, the field limits and the choice of an index.
 */
#include "frame/network_selection.h"

#include <gtest/gtest.h>

#include "frame/run_end.h"
#include "support/captured_stream.h"
#include "support/fixed_clock.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using namespace std::string_literals;

using testing::fixed_clock;
using testing::networks_bytes;
using testing::node_dir;
using testing::scoped_cwd;
using testing::write_file;

class NetworkSelection : public ::testing::Test {
 protected:
  node_dir node;
  scoped_cwd in_node{node.root()};
  // selected_at is taken from this clock, which is why a test can compare it with a constant.
  // use_clock refers to it and so has to come after it.
  fixed_clock clock{1700000000u, {12, 0, 0}};
  scoped_clock use_clock{clock};

  // Runs a selection that must end the run, and gives the log it left.
  std::string fatal_selection(std::int16_t net_number) {
    testing::capture(testing::standard_stream::output);
    EXPECT_THROW(select_network(net_number), run_ended);
    testing::captured(testing::standard_stream::output);
    // This is the whole log so far, not just the last entry, so a test that calls this repeatedly
    // sees the message once more each time.
    return node.log();
  }
};

TEST_F(NetworkSelection, PicksTheRecordOfTheNetNumberAndThePastTheEndOneIsTheLast) {
  node.write_networks({{"net", "/first/", 1}, {"net", "/second/", 2}, {"net", "/third/", 65535}});
  struct {
    std::int16_t net;
    const char* dir;
    std::uint16_t node;
  } cases[] = {{0, "/first/", 1}, {1, "/second/", 2}, {2, "/third/", 65535}, {5, "/third/", 65535}};
  for (const auto& c : cases) {
    selected_network selected = select_network(c.net);
    EXPECT_EQ(selected.directory, c.dir) << c.net;
    EXPECT_EQ(selected.this_node, c.node);
    EXPECT_EQ(selected.selected_at, 1700000000u);
  }
}

TEST_F(NetworkSelection, ConfiguredNodeOverridesTheTableForEveryNetNumber) {
  node.write_config(node.log_dir(), node.data_dir(), 7);
  // With the table gone, a selection can succeed only from the configuration. Even -1, which
  // otherwise ends the run, is then accepted.
  std::remove(node.networks_path().c_str());
  for (std::int16_t net : {0, 3, -1}) {
    selected_network selected = select_network(net);
    EXPECT_EQ(selected.directory, node.data_dir());
    EXPECT_EQ(selected.this_node, 7);
  }
}

TEST_F(NetworkSelection, ALongDirectoryIsTakenWhole) {
  std::string dir = "/" + std::string(81, 'n') + "/";
  // Longer than the field holds, so the record is written over by hand.
  std::string record = networks_bytes({{"", "", 0}});
  // The directory is 83 bytes long and starts at offset 17, so it covers offsets up to 99 and
  // overwrites the node number at 86 and 87.
  record.replace(NETWORK_DIR_OFFSET, dir.size(), dir);
  write_file(node.networks_path(), record);
  // The directory runs on through the node number's field to the record's end.
  EXPECT_EQ(select_network(0).directory, dir);
  EXPECT_FALSE(directory_ends_in_field(parse_network_record(record)));
}

TEST_F(NetworkSelection, NoWholeRecordOrANegativeNetNumberIsNetworkNotFound) {
  const std::string nun = "Tolvarix Error(NUN): Network not found.\r\nAborted..\r\n";
  // One byte short of a record leaves no whole record, which is treated like a missing table.
  write_file(node.networks_path(),
             networks_bytes({{"net", "/a/", 1}}).substr(0, NETWORK_RECORD_SIZE - 1));
  EXPECT_EQ(fatal_selection(0), nun);

  node.write_networks({{"net", "/a/", 1}});
  EXPECT_EQ(fatal_selection(-1), nun + nun);

  std::remove(node.networks_path().c_str());
  EXPECT_EQ(fatal_selection(0), nun + nun + nun);
}

TEST_F(NetworkSelection, APartialRecordAtTheEndDoesNotCount) {
  write_file(node.networks_path(), networks_bytes({{"net", "/a/", 1}, {"net", "/b/", 2}})
                                       .substr(0, NETWORK_RECORD_SIZE + NETWORK_RECORD_SIZE / 2));
  // One and a half records count as one, so net number 1 is past the end and falls back to the
  // first record.
  EXPECT_EQ(select_network(1).directory, "/a/");
}

TEST_F(NetworkSelection, MissingConfigEndsTheRunWithTheConsoleMessage) {
  std::remove("CONFIG.DAT");
  // Captured here and not through fatal_selection, which throws the console output away.
  testing::capture(testing::standard_stream::output);
  EXPECT_THROW(select_network(0), run_ended);
  EXPECT_EQ(testing::captured(testing::standard_stream::output), "CONFIG.DAT not found.\r\n");
}

TEST(NetworkRecord, LaysOutNamedFieldsAndReadsThemBack) {
  network_record record{"fidonet", "/var/spool/net/", 0xABCD};
  std::optional<std::string> bytes = lay_out_network_record(record);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), NETWORK_RECORD_SIZE);
  EXPECT_EQ(bytes->substr(0, 8), std::string("fidonet\0", 8));
  // The s suffix keeps the NUL in the literal, so the terminator after the 15 characters is
  // compared too.
  EXPECT_EQ(bytes->substr(17, 16), "/var/spool/net/\0"s.substr(0, 16));
  // The node number is stored low byte first, so 0xABCD gives 0xCD and then 0xAB.
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[86]), 0xCD);
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[87]), 0xAB);
  // The four bytes of "tail" make no whole record and are dropped.
  std::vector<network_record> read = network_records(*bytes + *bytes + "tail");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].name, "fidonet");
  EXPECT_EQ(read[1].directory, "/var/spool/net/");
  EXPECT_EQ(read[1].node, 0xABCD);
}

TEST(NetworkRecord, RefusesFieldsThatDoNotFitWithTheirNul) {
  // These are the longest values that fit: the name field has 17 bytes and the directory field 69,
  // from offset 17 up to the node number at 86, and each needs one byte for its NUL.
  EXPECT_TRUE(lay_out_network_record({std::string(16, 'n'), std::string(68, 'd'), 1}));
  EXPECT_FALSE(lay_out_network_record({std::string(17, 'n'), "/d/", 1}));
  EXPECT_FALSE(lay_out_network_record({"n", std::string(69, 'd'), 1}));
}

TEST(NetworkRecord, ANetNumberSelectsItsRecordOrTheLastOne) {
  EXPECT_EQ(selected_record_index(3, 0), 0u);
  EXPECT_EQ(selected_record_index(3, 2), 2u);
  // With three records the highest index is 2, and a larger net number is brought down to it; a
  // negative one is refused, not raised to 0.
  EXPECT_EQ(selected_record_index(3, 3), 2u);
  EXPECT_EQ(selected_record_index(3, 32767), 2u);
  EXPECT_EQ(selected_record_index(3, -1), std::nullopt);
  EXPECT_EQ(selected_record_index(0, 0), std::nullopt);
}

}  // namespace
}  // namespace tolvar
