// A host that keeps others from writing a file while it holds it open, as
// hosts on Windows do by the share modes they open with, takes no lock of
// ours: the run must wait for it as for a lock, within the same limit, and
// then append whole; held past the limit, the run ends as for a lock held
// past it, having written nothing. Run with the program built with a short
// limit (support/short_lock_tolvar.cc).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame/child_process.h"
#include "frame/files.h"
#include "frame/locks.h"
#include "games/game_registry.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::read_file;
using testing::SHORT_LOCK_LIMIT_SECONDS;
using testing::test_packet;
using testing::write_file;

TEST(HostShareMode, AFileHeldDenyingWritersIsWaitedForAsALockWithinItsLimit) {
  if (!testing::ON_WINDOWS) GTEST_SKIP() << "only Windows keeps writers out by share modes";
  struct hold_case {
    const char* what;
    open_flags host_access;
    std::chrono::milliseconds held;  // how long the host holds the file
    bool appended;
  };
  const std::vector<hold_case> cases = {
      {"a host reading, let go within the limit", open_flags::read_only,
       std::chrono::milliseconds(700), true},
      {"a host writing, let go within the limit", open_flags::read_write,
       std::chrono::milliseconds(700), true},
      {"a host reading past the limit", open_flags::read_only,
       std::chrono::seconds(SHORT_LOCK_LIMIT_SECONDS + 3), false},
  };
  for (const hold_case& one : cases) {
    SCOPED_TRACE(one.what);
    testing::node_dir node;
    const std::string packets = node.packets_path();
    node.write_registry(
        lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "chess.in"));
    const std::string before = test_packet().text("before").bytes();
    write_file(packets, before);
    write_file(node.path("move.txt"), "move");

    unique_fd host = open_file(packets, one.host_access | open_flags::deny_writers);
    ASSERT_TRUE(host.valid()) << packets;
    child_setup collected;
    collected.directory = node.root();
    collected.output = child_stream::collect;
    child_process sending(
        testing::short_lock_tolvar(),
        {testing::short_lock_tolvar(), "/S", "/IChess", "/YBoard", "/T5", "/Fmove.txt"}, collected);
    std::this_thread::sleep_for(one.held);
    host.close();
    child_result sent = sending.wait();

    const std::string now = read_file(packets);
    if (one.appended) {
      EXPECT_EQ(sent.exit_status, 0) << sent.output;
      auto whole = testing::packets_of(now);
      ASSERT_TRUE(whole) << "P1.NET is not whole packets";
      ASSERT_EQ(whole->size(), 2u);
      EXPECT_EQ(now.compare(0, before.size(), before), 0);
      EXPECT_EQ((*whole)[1].text, "move");
    } else {
      EXPECT_EQ(sent.exit_status, 1) << sent.output;
      // The text names the program's limit, as the table writes it.
      EXPECT_NE(sent.output.find("Tolvarix Error(LCK): Could not lock '" + packets + "' within " +
                                 std::to_string(LOCK_WAIT_LIMIT_SECONDS) + " seconds."),
                std::string::npos)
          << sent.output;
      EXPECT_EQ(now, before);
    }
  }
}

}  // namespace
}  // namespace tolvar
