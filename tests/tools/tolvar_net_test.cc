/*
 * Drives tolvar-net, which lays out a network of nodes in a sandbox folder and carries packets
 * between them, and checks the result both in its output and in the files it leaves. A test first
 * calls init, then as needed add-game or add-node, then send, and finally run, post or replay;
 * each step works on what the earlier ones left in the node folders. Sent packets gather in the
 * sender's net/P1.NET, are carried to the destination and end as records in its games/ folder.
 * What cannot be carried or received ends in dead-letter.pkt, in bad/ or in the node's own file of
 * undelivered packets. The statuses are 0 for success, 1 for a command that failed or met trouble,
 * and 2 for a usage mistake.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/host_config.h"
#include "frame/network_selection.h"
#include "games/game_registry.h"
#include "packets/packet_format.h"
#include "support/node_dir.h"
#include "support/output.h"
#include "support/run_program.h"
#include "tools/file_access.h"

namespace tolvar {
namespace {

using testing::file_exists;
using testing::node_dir;
using testing::read_file;
using testing::run_in;
using testing::write_file;

// Runs in the root folder, so the sandbox is found through the absolute path in the arguments and
// not through the working directory.
testing::run_result net(const std::vector<std::string>& args) {
  return run_in("/", TOLVAR_NET_BINARY, args);
}

// A sandbox in a fresh temporary folder.
class sandbox {
 public:
  // A subfolder that is absent until init or the test makes it. The trailing slash matters: the
  // callers append names directly.
  std::string dir() const { return temp_.root() + "sandbox/"; }
  std::string node(int number) const { return dir() + "node" + std::to_string(number) + "/"; }
  std::string log(int number) const { return read_file(node(number) + "log/NETDAT0.LOG"); }
  // The ID and type keep the case they were added with: Chess and Board give games/Chess_Board.IN.
  std::string game_file(int number, const std::string& id, const std::string& type) const {
    return node(number) + "games/" + id + "_" + type + ".IN";
  }

 private:
  node_dir temp_;
};

// Shows the program's output when the status differs, and lets the test go on. GoogleTest reports
// the failure at the line in this helper, so the printed output or a SCOPED_TRACE has to tell
// which call it was.
void expect_ran(const testing::run_result& run, int status = 0) {
  EXPECT_EQ(run.exit_status, status) << run.out << run.err;
}

TEST(TolvarNet, InitLaysOutEachNodeAsTheHostWould) {
  sandbox box;
  auto run = net({"init", box.dir(), "1", "2", "7"});
  expect_ran(run);
  EXPECT_EQ(run.out, "sandbox " + box.dir() + ": 3 nodes 1 2 7\n");
  for (int number : {1, 2, 7}) {
    SCOPED_TRACE(number);
    std::string folder = box.node(number);
    auto config = read_host_config(folder + "CONFIG.DAT");
    // Fatal, because the lines below dereference config; the same goes for the size check before
    // networks[0].
    ASSERT_TRUE(config);
    EXPECT_EQ(config->log_dir, folder + "log/");
    EXPECT_EQ(config->data_dir, folder);
    // The node's number is not in CONFIG.DAT, which holds 0, but in the network record checked
    // below.
    EXPECT_EQ(config->configured_node, 0);
    EXPECT_EQ(read_file(folder + "CONFIG.DAT").size(), CONFIG_READ_SIZE);
    auto networks = network_records(read_file(folder + NETWORKS_FILE_NAME));
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0].directory, folder + "net/");
    EXPECT_EQ(networks[0].node, number);
    EXPECT_EQ(read_file(folder + REGISTRY_FILE_NAME), "");
    // The node check agrees that the node is set up right.
    expect_ran(run_in(folder, TOLVAR_CHECK_BINARY, {}));
  }
}

TEST(TolvarNet, InitRefusesWhatWouldMakeABrokenSandbox) {
  sandbox box;
  // The folder is the same in the first five calls. The plain init succeeds only if the four
  // refused ones left nothing in its way, and the repeat after it is refused because a sandbox is
  // now there. A repeated node is status 1; a foreign option or a bad node number is 2.
  expect_ran(net({"init", box.dir(), "1", "1"}), 1);
  expect_ran(net({"init", box.dir(), "1", "--rounds", "3"}), 2);
  expect_ran(net({"init", box.dir(), "0"}), 2);
  expect_ran(net({"init", box.dir(), "x"}), 2);
  expect_ran(net({"init", box.dir(), "1"}));
  auto again = net({"init", box.dir(), "1"});
  expect_ran(again, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  std::string too_long = box.dir() + std::string(60, 'd') + "/";
  auto long_path = net({"init", too_long, "1"});
  expect_ran(long_path, 1);
  EXPECT_NE(long_path.err.find("too long"), std::string::npos) << long_path.err;
}

TEST(TolvarNet, AddGameRegistersTheGameAtEveryNode) {
  sandbox box;
  expect_ran(net({"init", box.dir(), "1", "2"}));
  expect_ran(net({"add-game", box.dir(), "--id", "Chess", "--type", "Board", "--host", "1"}));
  expect_ran(
      net({"add-game", box.dir(), "--id", "GO", "--type", "STONES", "--host", "2", "--closed"}));
  // The two digits of a record depend on the node. The host of an open game has 11, the host of a
  // closed one 01, and a node that is not the host has 10 in both cases. Hence GO, closed and
  // hosted by node 2, is 10 here and 01 at node 2.
  EXPECT_EQ(read_file(box.node(1) + REGISTRY_FILE_NAME),
            "Chess\r\nBoard\r\n11\r\n" + box.game_file(1, "Chess", "Board") + "\r\n" +
                "GO\r\nSTONES\r\n10\r\n" + box.game_file(1, "GO", "STONES") + "\r\n");
  EXPECT_EQ(read_file(box.node(2) + REGISTRY_FILE_NAME),
            "Chess\r\nBoard\r\n10\r\n" + box.game_file(2, "Chess", "Board") + "\r\n" +
                "GO\r\nSTONES\r\n01\r\n" + box.game_file(2, "GO", "STONES") + "\r\n");
  EXPECT_TRUE(file_exists(box.game_file(2, "Chess", "Board")));
  // Games are compared without regard to case, so CHESS/board collides with Chess/Board even with
  // another host.
  auto twice = net({"add-game", box.dir(), "--id", "CHESS", "--type", "board", "--host", "2"});
  expect_ran(twice, 1);
  EXPECT_NE(twice.err.find("already"), std::string::npos);
  // Values that cannot be used, a nine-character ID or a host that is not in the sandbox, are
  // status 1; leaving out --host is a usage mistake, 2.
  expect_ran(net({"add-game", box.dir(), "--id", "TOOLONGID", "--type", "B", "--host", "1"}), 1);
  expect_ran(net({"add-game", box.dir(), "--id", "X", "--type", "B", "--host", "5"}), 1);
  expect_ran(net({"add-game", box.dir(), "--id", "X", "--type", "B"}), 2);
}

TEST(TolvarNet, ARoundCarriesABroadcastToEveryListedNodeAndKeepsDeadLetters) {
  sandbox box;
  expect_ran(net({"init", box.dir(), "1", "2", "3"}));
  expect_ran(net({"add-game", box.dir(), "--id", "CHESS", "--type", "BOARD", "--host", "1"}));
  // Node 9 is listed but does not exist.
  write_file(box.node(1) + "net/GBOARD.NET", "2\r\n9\r\n3\r\n");
  write_file(box.node(1) + "update.txt", "e2-e4\r\n");
  auto sent = net({"send", box.dir(), "1", "--", "/ICHESS", "/YBOARD", "/Fupdate.txt"});
  expect_ran(sent);
  EXPECT_EQ(sent.out, testing::BANNER + "Proccessing(0): 27/1.\r\n");

  // One sent packet becomes three copies, and the copy for node 9 still counts as carried: 3
  // packets, 1 of them a dead letter. That dead letter alone makes the status 1.
  auto run = net({"run", box.dir()});
  expect_ran(run, 1);
  EXPECT_NE(run.out.find("node 1 -> node 2: CHESS/BOARD game data, 7 bytes"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("node 1 -> node 9: CHESS/BOARD game data, 7 bytes \"e2-e4\\r\\n\" "
                         "(broadcast): NO SUCH NODE"),
            std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find("host: 1 round, 3 packets carried, 1 dead letter, 0 failed receive runs\n"),
      std::string::npos)
      << run.out;
  for (int number : {2, 3}) {
    // A record is the length of the text on a line of its own, then the text: e2-e4 with its line
    // end is 7 bytes.
    EXPECT_EQ(read_file(box.game_file(number, "CHESS", "BOARD")), "7\r\ne2-e4\r\n");
    EXPECT_FALSE(file_exists(box.node(number) + "INBOUND.PKT"));
  }
  EXPECT_EQ(read_file(box.node(1) + "net/P1.NET"), "");
  // The broadcast's copy for node 9 is addressed to it and, like every
  // inbound packet, carries no node list.
  std::string dead = read_file(box.dir() + "dead-letter.pkt");
  taken_packet taken = take_packet(dead, 0, packet_layout::inbound);
  // The fields mean nothing unless the packet was read whole, so damage ends the test here. That
  // next equals the file's size then shows that the file holds one packet and nothing after it.
  ASSERT_EQ(taken.damage, packet_damage::none);
  EXPECT_EQ(taken.next, dead.size());
  EXPECT_EQ(taken.value.net.to_node, 9);
  EXPECT_EQ(taken.value.net.from_node, 1);
  EXPECT_EQ(taken.value.net.list_count, 0);
  EXPECT_EQ(taken.value.net.body_length, 27u);
  EXPECT_EQ(taken.value.text, "e2-e4\r\n");
  // Nothing is left to carry.
  auto idle = net({"run", box.dir()});
  expect_ran(idle);
  EXPECT_EQ(idle.out, "host: 0 rounds, 0 packets carried, 0 dead letters, 0 failed receive runs\n");
}

TEST(TolvarNet, PostPutsEachDestinationsPacketsInAFileOfItsOwnInTheSharedFolder) {
  sandbox box;
  expect_ran(net({"init", box.dir(), "1", "2", "3"}));
  expect_ran(net({"add-game", box.dir(), "--id", "CHESS", "--type", "BOARD", "--host", "1"}));
  write_file(box.node(1) + "net/GBOARD.NET", "2\r\n3\r\n");
  write_file(box.node(1) + "update.txt", "e2-e4\r\n");
  // A broadcast gives nodes 2 and 3 a copy each, and the next send adds a second packet for node
  // 3: 3 packets in 2 files, one packet for node 2 and two for node 3.
  expect_ran(net({"send", box.dir(), "1", "--", "/ICHESS", "/YBOARD", "/Fupdate.txt"}));
  expect_ran(net({"send", box.dir(), "1", "--", "/ICHESS", "/YBOARD", "/Fupdate.txt", "/T3"}));
  std::string shared = box.dir() + "shared/";

  // post takes the folder of a single node, not the sandbox with a number.
  auto run = net({"post", box.node(1), shared});
  expect_ran(run);
  EXPECT_NE(run.out.find("post: 3 packets in 2 files\n"), std::string::npos) << run.out;
  EXPECT_EQ(read_file(box.node(1) + "net/P1.NET"), "");
  for (int number : {2, 3}) {
    SCOPED_TRACE(number);
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(shared + "node" + std::to_string(number))) {
      files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".pkt");
    // tolvar-inbox passes over names that begin with a dot, so a finished file must not have one.
    EXPECT_NE(files[0].filename().string()[0], '.');
    std::string bytes = read_file(files[0].string());
    std::size_t packets = 0;
    // Walks the file packet by packet, each starting where the last one ended. The ASSERT leaves
    // the test on damage, so the offset moves on only from a packet that was read whole.
    for (std::size_t offset = 0; offset < bytes.size(); ++packets) {
      taken_packet taken = take_packet(bytes, offset, packet_layout::inbound);
      ASSERT_EQ(taken.damage, packet_damage::none);
      EXPECT_EQ(taken.value.net.to_node, number);
      EXPECT_EQ(taken.value.net.list_count, 0);
      EXPECT_EQ(taken.value.text, "e2-e4\r\n");
      offset = taken.next;
    }
    EXPECT_EQ(packets, number == 3 ? 2u : 1u);
  }
  // Nothing is left to post, and nothing is put.
  auto idle = net({"post", box.node(1), shared});
  expect_ran(idle);
  EXPECT_EQ(idle.out, "post: 0 packets in 0 files\n");
}

TEST(TolvarNet, ARefusedJoinRequestIsAnsweredAndLoggedAtBothEnds) {
  sandbox box;
  expect_ran(net({"init", box.dir(), "1", "2"}));
  expect_ran(
      net({"add-game", box.dir(), "--id", "LEDGER", "--type", "CARDS", "--host", "1", "--closed"}));
  // The request travels in round 1. Node 1 answers while receiving it, so the reply waits in its
  // outbound file until round 2, after which nothing is left. A refusal is a proper answer, and
  // the run ends with 0.
  expect_ran(net({"send", box.dir(), "2", "--", "/R", "/ILEDGER", "/YCARDS", "/T1"}));
  auto run = net({"run", box.dir()});
  expect_ran(run);
  EXPECT_NE(run.out.find("round 1\n  node 2 -> node 1: LEDGER/CARDS join request\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("round 2\n  node 1 -> node 2: LEDGER/CARDS reply: refused\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("host: 2 rounds, 2 packets carried"), std::string::npos) << run.out;
  EXPECT_NE(box.log(1).find("  Recieving LEDGER/CARDS...REQ denied(Not REQable)...\r\n"),
            std::string::npos);
  EXPECT_NE(box.log(2).find("  Recieving LEDGER/CARDS...REQ Failed...\r\n"), std::string::npos);
  // A refused node must not start a broadcast list: the file that would name the systems of CARDS
  // is absent.
  EXPECT_FALSE(file_exists(box.node(1) + "net/GCARDS.NET"));
  EXPECT_EQ(read_file(box.game_file(1, "LEDGER", "CARDS")), "");
}

TEST(TolvarNet, AFailedReceiveRunKeepsItsInboundFile) {
  sandbox box;
  expect_ran(net({"init", box.dir(), "1", "2", "--codec", "5"}));
  expect_ran(net({"add-game", box.dir(), "--id", "CHESS", "--type", "BOARD", "--host", "1"}));
  write_file(box.node(1) + "update.txt", "e2-e4");
  expect_ran(
      net({"send", box.dir(), "1", "--", "/ICHESS", "/YBOARD", "/T2", "/C5", "/Fupdate.txt"}));
  // Node 2's CONFIG.DAT cut short: its runs end before they read a packet.
  std::string config = read_file(box.node(2) + "CONFIG.DAT");
  // 300 bytes are fewer than the 956 the fields need, so node 2 fails before it looks at the
  // packet. Its inbound file then has to survive somewhere else than under INBOUND.PKT.
  write_file(box.node(2) + "CONFIG.DAT", config.substr(0, 300));
  auto run = net({"run", box.dir()});
  expect_ran(run, 1);
  std::string kept = box.dir() + "bad/node2-inbound-round1.pkt";
  EXPECT_NE(run.out.find("CONFIG.DAT holds 300 bytes, fewer than the 956 that hold its fields."),
            std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find("node 2: receive mode ended with status 1; its inbound file is kept in " + kept),
      std::string::npos)
      << run.out;
  // 44 bytes before the text and the five of e2-e4. The text is encoded here, but the sample codec
  // does not change its length.
  EXPECT_EQ(read_file(kept).size(), 44u + 5u);
  EXPECT_FALSE(file_exists(box.node(2) + "INBOUND.PKT"));
}

TEST(TolvarNet, ReplayDeliversWhatANodeKeptOnceTheCauseIsMended) {
  sandbox box;
  expect_ran(net({"init", box.dir(), "1", "2"}));
  expect_ran(net({"add-game", box.dir(), "--id", "CHESS", "--type", "BOARD", "--host", "1"}));
  // Node 2's game inbound folder is gone: what arrives for it is kept.
  std::filesystem::remove_all(box.node(2) + "games");
  write_file(box.node(1) + "update.txt", "e2-e4");
  expect_ran(net({"send", box.dir(), "1", "--", "/ICHESS", "/YBOARD", "/T2", "/Fupdate.txt"}));
  auto run = net({"run", box.dir()});
  expect_ran(run);
  EXPECT_NE(
      run.out.find("Tolvarix Error(UDL): Kept in '" + box.node(2) + "TOLVAR/NET0/UNDELIV0.PKT'"),
      std::string::npos)
      << run.out;

  // The folder comes back empty, so the record expected below can only come from the replayed
  // packet.
  std::filesystem::create_directory(box.node(2) + "games");
  auto replay = net({"replay", box.dir()});
  expect_ran(replay);
  EXPECT_NE(replay.out.find("node 2: 1 undelivered packet\n"), std::string::npos) << replay.out;
  EXPECT_NE(replay.out.find("replay: 1 packet fed back at 1 node, 0 kept again, 0 failed receive "
                            "runs\n"),
            std::string::npos)
      << replay.out;
  EXPECT_EQ(read_file(box.game_file(2, "CHESS", "BOARD")), "5\r\ne2-e4");
  // Both the store of undelivered packets and the file used to feed them back must be gone, or a
  // later replay could deliver the move twice.
  EXPECT_FALSE(file_exists(box.node(2) + "TOLVAR/NET0/UNDELIV0.PKT"));
  EXPECT_FALSE(file_exists(box.node(2) + "REPLAY.PKT"));
  // Nothing left to feed back.
  auto again = net({"replay", box.dir(), "2"});
  expect_ran(again);
  EXPECT_NE(again.out.find("replay: 0 packets fed back at 0 nodes"), std::string::npos)
      << again.out;
}

TEST(TolvarNet, ADamagedOutboundFileIsKeptAndReported) {
  sandbox box;
  expect_ran(net({"init", box.dir(), "1"}));
  // These 12 bytes are too short even for a network header. They are kept whole under bad/, and
  // P1.NET is emptied so that the next run does not meet the same damage again.
  write_file(box.node(1) + "net/P1.NET", "not a packet");
  auto run = net({"run", box.dir()});
  expect_ran(run, 1);
  std::string kept = box.dir() + "bad/node1-P1.NET-round1.pkt";
  EXPECT_NE(
      run.out.find("node 1: P1.NET is damaged (network header runs past the end of the file); 12 "
                   "bytes kept in " +
                   kept),
      std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(kept), "not a packet");
  EXPECT_EQ(read_file(box.node(1) + "net/P1.NET"), "");
}

TEST(TolvarNet, TheSampleCodecsAreEachOthersInverse) {
  node_dir dir;
  std::string all_printable;
  // The loop can end although the counter is a char: after ~, which is 126, c becomes 127, still
  // within a signed char, and the condition fails.
  for (char c = ' '; c <= '~'; ++c) all_printable += c;
  std::string text = all_printable + "\r\n\t\x80";
  write_file(dir.path("P1.XXX"), text);
  // The codecs rewrite the named file in place, so it is read back under the same name. Encoding
  // must keep the length, bring in no zero byte and leave the last four bytes, outside the
  // printable range, as they were.
  expect_ran(run_in(dir.root(), TOLVAR_SAMPLE_ENCODE_BINARY, {"P1.XXX"}));
  std::string encoded = read_file(dir.path("P1.XXX"));
  EXPECT_EQ(encoded.size(), text.size());
  EXPECT_NE(encoded, text);
  EXPECT_EQ(encoded.find('\0'), std::string::npos);
  EXPECT_EQ(encoded.substr(all_printable.size()), "\r\n\t\x80");
  expect_ran(run_in(dir.root(), TOLVAR_SAMPLE_DECODE_BINARY, {"P1.XXX"}));
  EXPECT_EQ(read_file(dir.path("P1.XXX")), text);
}

TEST(TolvarNet, TheDemoEndsWithItsSummaryAndLeavesAGivenFolder) {
  sandbox box;
  auto run = net({"demo", box.dir()});
  expect_ran(run);
  EXPECT_NE(run.out.find("\ndemo: 10 of 10 checks passed\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(The \"LFF\" of the first join: CHESS/BOARD has no systems list"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("MISSING"), std::string::npos) << run.out;
  EXPECT_TRUE(file_exists(box.node(3) + "CONFIG.DAT"));
  // The folder given to the first demo was left standing, which is what makes the same command
  // fail now.
  EXPECT_EQ(net({"demo", box.dir()}).exit_status, 1) << "a folder that holds a sandbox is refused";

  auto temporary = net({"demo"});
  expect_ran(temporary);
  std::string first_line = temporary.out.substr(0, temporary.out.find('\n'));
  const std::string said = "Sandbox network in ";
  // Tests that the line begins with the expected words. It has to be fatal, since the folder's
  // name is cut out after them and substr() throws if the line is shorter.
  ASSERT_EQ(first_line.rfind(said, 0), 0u) << first_line;
  std::string folder = first_line.substr(said.size());
  EXPECT_FALSE(file_exists(folder)) << folder;
  EXPECT_NE(temporary.out.find("The sandbox was in " + folder + "; it has been removed.\n"),
            std::string::npos)
      << temporary.out;
}

TEST(TolvarNet, InitMakesTheWholeSandboxOrLeavesNothingBehind) {
  sandbox box;
  // The longest sandbox path that fits is stated before anything is made.
  std::string too_long = box.dir() + std::string(80, 'd') + "/";
  // The longest node number sets the limit: node22/net/ is 11 characters, and 68 less 11 leaves 57
  // for the sandbox path.
  auto long_path = net({"init", too_long, "1", "22"});
  expect_ran(long_path, 1);
  EXPECT_NE(long_path.err.find("the node files hold a sandbox path of at most 57 (each node's "
                               "network directory " +
                               too_long + "node<N>/net/ must fit the 68 characters"),
            std::string::npos)
      << long_path.err;
  EXPECT_FALSE(file_exists(too_long));
  // A codec folder without codecs fails before the first node is made.
  std::filesystem::create_directories(box.dir() + "codecs");
  // The folder exists and is not empty, but README is no codec, so init has to look at the names
  // and not just at whether there are files.
  write_file(box.dir() + "codecs/README", "");
  auto no_codecs = net({"init", box.dir() + "new/", "1", "--codec-dir", box.dir() + "codecs/"});
  expect_ran(no_codecs, 1);
  EXPECT_FALSE(file_exists(box.dir() + "new/"));
  // A node folder in the way is found before anything is made.
  std::filesystem::create_directories(box.dir() + "half/node2");
  expect_ran(net({"init", box.dir() + "half/", "1", "2"}), 1);
  EXPECT_FALSE(file_exists(box.dir() + "half/node1/"));
}

TEST(TolvarNet, AnAddedNodeGetsEveryGameAndTheCodecsOfTheSandbox) {
  sandbox box;
  // The codec folder is placed inside the sandbox folder before init runs: a folder that exists
  // but holds no sandbox is accepted.
  std::filesystem::create_directories(box.dir() + "codecs");
  write_file(box.dir() + "codecs/GEN5.EXE", "#!/bin/sh\n");
  write_file(box.dir() + "codecs/GDE5.EXE", "#!/bin/sh\n");
  // --codec-dir and --codec add to each other: the pair for 5 is copied from the folder, and the
  // pair for 7 comes from --codec.
  expect_ran(
      net({"init", box.dir(), "1", "2", "--codec-dir", box.dir() + "codecs", "--codec", "7"}));
  for (const char* name : {"GEN5.EXE", "GDE5.EXE", "GEN7.EXE", "GDE7.EXE"}) {
    EXPECT_TRUE(file_exists(box.node(2) + name)) << name;
  }
  expect_ran(net({"add-game", box.dir(), "--id", "CHESS", "--type", "BOARD", "--host", "1"}));
  // add-node gets no codec options and no games. What node 3 receives has to come from the sandbox
  // as it stands, and as it hosts nothing its record has the digits 10.
  auto added = net({"add-node", box.dir(), "3"});
  expect_ran(added);
  EXPECT_EQ(added.out, "added to " + box.dir() + ": 1 node 3\n");
  EXPECT_EQ(read_file(box.node(3) + REGISTRY_FILE_NAME),
            "CHESS\r\nBOARD\r\n10\r\n" + box.game_file(3, "CHESS", "BOARD") + "\r\n");
  EXPECT_TRUE(file_exists(box.game_file(3, "CHESS", "BOARD")));
  EXPECT_TRUE(file_exists(box.node(3) + "GEN5.EXE"));
  EXPECT_TRUE(file_exists(box.node(3) + "GDE7.EXE"));
  expect_ran(run_in(box.node(3), TOLVAR_CHECK_BINARY, {}));
  // The new node joins and is carried to like the others.
  expect_ran(net({"send", box.dir(), "3", "--", "/R", "/ICHESS", "/YBOARD", "/T1"}));
  expect_ran(net({"run", box.dir()}));
  EXPECT_NE(box.log(3).find("REQ sucessfull..."), std::string::npos) << box.log(3);
  // The node is there by now, so adding it again is refused.
  expect_ran(net({"add-node", box.dir(), "3"}), 1);
}

TEST(TolvarNet, UsageMistakesAndAMissingProgram) {
  sandbox box;
  expect_ran(net({}), 2);
  expect_ran(net({"fly"}), 2);
  expect_ran(net({"run"}), 2);
  expect_ran(net({"init", box.dir(), "1"}));
  // --tolvar stands before the command and names the program that send starts. A program that
  // cannot be started is a failure, 1, not a usage mistake, and the message gives its path.
  auto missing = net({"--tolvar", "/nonexistent/tolvar", "send", box.dir(), "1", "--", "/R"});
  expect_ran(missing, 1);
  EXPECT_NE(missing.err.find("cannot start /nonexistent/tolvar"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace tolvar
