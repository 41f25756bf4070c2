#include "frame/network_selection.h"

#include <gtest/gtest.h>

#include "frame/run_end.h"
#include "support/fixed_clock.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::fixed_clock;
using testing::networks_bytes;
using testing::node_dir;
using testing::scoped_cwd;
using testing::write_file;

class NetworkSelection : public ::testing::Test {
 protected:
  node_dir node;
  scoped_cwd in_node{node.root()};
  fixed_clock clock{1700000000u, {12, 0, 0}};
  scoped_clock use_clock{clock};

  net_header stale_header() {
    net_header header;
    header.from_node = 999;
    header.from_user = 77;
    return header;
  }

  // Runs a selection that must end the run, and gives the log it left.
  std::string fatal_selection(std::int16_t net_number, net_header& header) {
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(select_network(header, net_number), run_ended);
    ::testing::internal::GetCapturedStdout();
    return node.log();
  }
};

TEST_F(NetworkSelection, PicksTheRecordOfTheNetNumberAndThePastTheEndOneIsTheLast) {
  node.write_networks({{"/first/", 1}, {"/second/", 2}, {"/third/", 65535}});
  struct {
    std::int16_t net;
    const char* dir;
    std::uint16_t node;
  } cases[] = {{0, "/first/", 1}, {1, "/second/", 2}, {2, "/third/", 65535}, {5, "/third/", 65535}};
  for (const auto& c : cases) {
    net_header header = stale_header();
    EXPECT_EQ(select_network(header, c.net), c.dir) << c.net;
    EXPECT_EQ(header.from_node, c.node);
    EXPECT_EQ(header.from_user, 0);
    EXPECT_EQ(header.sent_time, 1700000000u);
  }
}

TEST_F(NetworkSelection, ConfiguredNodeOverridesTheTableForEveryNetNumber) {
  node.write_config(node.log_dir(), node.data_dir(), 7);
  std::remove((node.data_dir() + "NETWORKS.DAT").c_str());
  for (std::int16_t net : {0, 3, -1}) {
    net_header header = stale_header();
    EXPECT_EQ(select_network(header, net), node.data_dir());
    EXPECT_EQ(header.from_node, 7);
    EXPECT_EQ(header.from_user, 0);
  }
}

TEST_F(NetworkSelection, ALongDirectoryIsTakenWhole) {
  std::string dir = "/" + std::string(81, 'n') + "/";
  std::string record(100, '\0');
  for (std::size_t i = 0; i < dir.size(); ++i) record[17 + i] = dir[i];
  write_file(node.data_dir() + "NETWORKS.DAT", record);
  net_header header;
  // The record's bytes from offset 17 on, including the node field at 86.
  EXPECT_EQ(select_network(header, 0), dir);
}

TEST_F(NetworkSelection, NoWholeRecordOrANegativeNetNumberIsNetworkNotFound) {
  const std::string nun = "Tolvarix Error(NUN): Network not found.\r\nAborted..\r\n";
  write_file(node.data_dir() + "NETWORKS.DAT", networks_bytes({{"/a/", 1}}).substr(0, 99));
  net_header header;
  EXPECT_EQ(fatal_selection(0, header), nun);
  EXPECT_EQ(header.sent_time, 1700000000u) << "the time is stamped before any file is read";

  node.write_networks({{"/a/", 1}});
  EXPECT_EQ(fatal_selection(-1, header), nun + nun);

  std::remove((node.data_dir() + "NETWORKS.DAT").c_str());
  EXPECT_EQ(fatal_selection(0, header), nun + nun + nun);
}

TEST_F(NetworkSelection, APartialRecordAtTheEndDoesNotCount) {
  write_file(node.data_dir() + "NETWORKS.DAT",
             networks_bytes({{"/a/", 1}, {"/b/", 2}}).substr(0, 150));
  net_header header;
  EXPECT_EQ(select_network(header, 1), "/a/");
}

TEST_F(NetworkSelection, MissingConfigEndsTheRunWithTheConsoleMessage) {
  std::remove("CONFIG.DAT");
  net_header header;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(select_network(header, 0), run_ended);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "CONFIG.DAT not found.\r\n");
  EXPECT_EQ(header.sent_time, 1700000000u);
}

}  // namespace
}  // namespace tolvar
