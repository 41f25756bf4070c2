// tolvar-inbox driven as the units and the cron example drive it: the real
// program for what it does with a node, a stand-in that ends as a test asks
// for what the walk does with each exit status.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/files.h"
#include "frame/folder_lock.h"
#include "games/game_records.h"
#include "games/game_registry.h"
#include "support/node_dir.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::file_exists;
using testing::node_dir;
using testing::read_file;
using testing::run_in;
using testing::test_packet;
using testing::write_file;

// Ends as the file it is handed says ("0", "1", "2", or "kill"), noting each
// file's name in handed.txt.
const char* const STAND_IN =
    "add-argument-name\n"
    "add \\n\n"
    "append handed.txt\n"
    "text\n"
    "add-file\n"
    "exit-with-text\n";

class Inbox : public ::testing::Test {
 protected:
  Inbox() {
    std::filesystem::create_directories(inbound);
    testing::place_test_program(node.path("stand-in"), STAND_IN);
  }
  // A file put in the inbound folder, `age` seconds old.
  void put(const std::string& name, const std::string& bytes, int age = 0) {
    write_file(inbound + name, bytes);
    // Writing the bytes sets the file's time to now, so the age has to be applied afterwards.
    std::filesystem::last_write_time(
        inbound + name, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age));
  }
  testing::run_result walk(std::vector<std::string> args) {
    args.push_back(inbound);
    return run_in(node.root(), TOLVAR_INBOX_BINARY, args);
  }
  testing::run_result walk_stand_in(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--node", node.root(), "--tolvar", node.path("stand-in")});
    return walk(args);
  }

  // Declared before inbound because inbound's initializer calls node.path(), and members are built
  // in the order they are declared.
  node_dir node;
  std::string inbound = node.path("inbound/");
};

TEST_F(Inbox, AReceivedFileIsDeliveredAndRemovedAndNamesBeginningWithADotWait) {
  node.write_registry(lay_out_registry_record("Chess", "Board", "11", "games/chess.in"));
  put("from-5.pkt", test_packet().text("e2e4").bytes());
  put(".arriving.pkt", test_packet().text("half").bytes());
  // A folder among the files must not count as a failure: the walk still has to end with 0.
  std::filesystem::create_directories(inbound + "a-folder");

  auto run = walk({"--tolvar", testing::built_tolvar()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find(inbound + "from-5.pkt: received, removed\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(node.games_dir() + "chess.in"), format_record("e2e4"));
  EXPECT_FALSE(file_exists(inbound + "from-5.pkt"));
  EXPECT_TRUE(file_exists(inbound + ".arriving.pkt"));
  // The retry folder is not made until a file has to be kept, so a walk without failures leaves
  // none.
  EXPECT_FALSE(file_exists(node.path("retry")));
}

TEST_F(Inbox, EachExitStatusDecidesTheFilesFate) {
  // The ages fall as the names rise, so oldest first and alphabetical order give the same expected
  // sequence.
  put("a-received", "0", 40);
  put("b-failed", "1", 30);
  put("c-unkept", "2", 20);
  put("d-killed", "kill", 10);
  auto run = walk_stand_in();
  // One file received does not outweigh three kept: the walk as a whole reports 1. That all four
  // names are in handed.txt shows that a failure does not stop the walk.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(read_file(node.path("handed.txt")), "a-received\nb-failed\nc-unkept\nd-killed\n");
  std::string retry = node.path("retry/");
  EXPECT_EQ(run.out,
            inbound + "a-received: received, removed\n" + inbound + "b-failed: status 1, kept as " +
                retry + "b-failed.failed-1 to be handed again\n" + inbound +
                "c-unkept: status 2, kept as " + retry + "c-unkept.failed-1 to be handed again\n" +
                inbound + "d-killed: ended by signal 9, kept as " + retry +
                "d-killed.failed-1 to be handed again\n");
  // All that stays is the lock file of a system that cannot lock a folder.
  for (const std::string& name : testing::names_in(inbound)) {
    EXPECT_TRUE(is_folder_lock_file(name)) << name;
  }
  for (const char* kept : {"b-failed.failed-1", "c-unkept.failed-1", "d-killed.failed-1"}) {
    EXPECT_TRUE(file_exists(retry + kept)) << kept;
  }
}

TEST_F(Inbox, KeptFilesGoFirstAndAFileThatFailsEveryAttemptIsSetAside) {
  // With three attempts, walk 1 turns old into retry/old.failed-1. Walk 2 hands that over before
  // new and renames it old.failed-2. Walk 3 brings the third failure, so the file goes to
  // failed/old.failed-3.
  put("old", "1");
  EXPECT_EQ(walk_stand_in({"--attempts", "3"}).exit_status, 1);
  put("new", "0");
  EXPECT_EQ(walk_stand_in({"--attempts", "3"}).exit_status, 1);
  EXPECT_TRUE(file_exists(node.path("retry/old.failed-2")));
  auto last = walk_stand_in({"--attempts", "3"});
  EXPECT_EQ(last.exit_status, 1);
  EXPECT_EQ(read_file(node.path("handed.txt")), "old\nold.failed-1\nnew\nold.failed-2\n");
  EXPECT_EQ(last.out, node.path("retry/") + "old.failed-2: status 1, failed 3 times, moved to " +
                          node.path("failed/") + "old.failed-3 and handed no more\n");
  EXPECT_EQ(read_file(node.path("failed/old.failed-3")), "1");
  EXPECT_TRUE(std::filesystem::is_empty(node.path("retry")));

  // Mended and moved back by hand, it is received under the name it came by.
  write_file(node.path("failed/old.failed-3"), "0");
  std::filesystem::rename(node.path("failed/old.failed-3"), inbound + "old.failed-3");
  EXPECT_EQ(walk_stand_in({"--attempts", "3"}).exit_status, 0);
}

TEST_F(Inbox, AFileKeptForAMissingConfigurationIsReceivedOnceTheNodeIsMended) {
  node.write_registry(lay_out_registry_record("Chess", "Board", "11", "games/chess.in"));
  put("from-5.pkt", test_packet().text("e2e4").bytes());
  // Without CONFIG.DAT the real program fails on a good packet. No --attempts is given, so the
  // default limit has to allow more than this one failure.
  std::filesystem::rename(node.path("CONFIG.DAT"), node.path("CONFIG.OFF"));
  EXPECT_EQ(walk({"--tolvar", testing::built_tolvar()}).exit_status, 1);
  EXPECT_TRUE(file_exists(node.path("retry/from-5.pkt.failed-1")));

  std::filesystem::rename(node.path("CONFIG.OFF"), node.path("CONFIG.DAT"));
  auto run = walk({"--tolvar", testing::built_tolvar()});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(read_file(node.games_dir() + "chess.in"), format_record("e2e4"));
  EXPECT_TRUE(std::filesystem::is_empty(node.path("retry")));
}

TEST_F(Inbox, ASecondWalkLeavesTheFolderToTheOneAtWork) {
  put("waiting", "0");
  // The test itself plays the first walk. held has to stay open until the program has returned,
  // since closing it would give up the lock.
  unique_fd held = open_folder_lock_target(inbound).file;
  ASSERT_EQ(try_lock(held.get()), lock_attempt::locked);
  auto run = walk_stand_in();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, inbound + ": another walk is at work there; this one leaves it to that one\n");
  EXPECT_TRUE(file_exists(inbound + "waiting"));
}

TEST_F(Inbox, UsageMistakesAreStatus2) {
  // In turn: no folder, two folders, an unknown option, a limit below one attempt, and a retry
  // folder that is the inbound folder itself.
  const std::vector<std::vector<std::string>> mistakes = {
      {},
      {inbound, inbound},
      {"--net", "x", inbound},
      {"--attempts", "0", inbound},
      {"--retry", inbound, inbound},
  };
  for (const auto& args : mistakes) {
    auto run = run_in(node.root(), TOLVAR_INBOX_BINARY, args);
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace tolvar
