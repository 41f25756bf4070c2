// Exactly once, whatever the host does: the same content handed again, in
// every way a host hands it (the same path, a copy, many copies at once,
// after a kill, after status 1 or 2, grown, touched, killed at each step of
// the run's end), leaves every record, reply and listed node once; kept
// packets replayed any number of times are delivered once; and different
// content, down to one byte, is always worked through in full.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/content_digest.h"
#include "games/game_registry.h"
#include "receive/progress_slots.h"
#include "receive/receive_journal.h"
#include "receive/receive_progress.h"
#include "support/appended_files.h"
#include "support/mixed_inbound.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/stress.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::mixed_inbound;
using testing::node_dir;
using testing::read_file;
using testing::run_result;
using testing::test_packet;
using testing::write_file;

run_result receive(const node_dir& node, const std::string& name) {
  return testing::run_tolvar(node.root(), {name, ".0"});
}

// A copy under a name of its own: another inode, the same bytes.
std::string copy_of(const node_dir& node, const std::string& bytes) {
  static int copies = 0;
  std::string name = "copy" + std::to_string(++copies) + ".pkt";
  write_file(node.path(name), bytes);
  return name;
}

// Kills runs of copies of `bytes` at random moments of a run's length until
// one finishes or a kill came after its end.
void kill_until_finished(const node_dir& node, const std::string& bytes, std::mt19937& random) {
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(receive(node, copy_of(node, bytes)).exit_status, 0);
  const auto length = std::chrono::steady_clock::now() - started;
  node.forget_what_was_received();
  for (const char* file : {"games/chess.in", "net/P1.NET", "net/GBoard.NET"}) {
    std::remove(node.path(file).c_str());
  }
  std::uniform_real_distribution<double> fraction(0.05, 0.9);
  for (int kills = 0; kills < 200; ++kills) {
    child_process run = testing::start_tolvar(node.root(), {copy_of(node, bytes), ".0"});
    std::this_thread::sleep_for(length * fraction(random));
    run.send_signal(testing::KILL_SIGNAL);
    int status = run.wait().exit_status;
    if (status == 0) return;
    ASSERT_EQ(status, testing::KILLED_STATUS);
  }
  FAIL() << "no run got to the end";
}

struct handing {
  const char* name;
  // Hands the content to the node in its way; afterwards it must hold every
  // effect once.
  std::function<void(const node_dir& node, const mixed_inbound& inbound)> hand;
};

TEST(HandedAgain, TheSameContentHandedAgainInEveryWayHasEachEffectOnce) {
  std::mt19937 random(20261222);
  const mixed_inbound inbound = testing::make_mixed_inbound(60);
  const std::string& bytes = inbound.bytes;
  const handing cases[] = {
      {"the same path twice",
       [](const node_dir& node, const mixed_inbound& in) {
         write_file(node.path("in.pkt"), in.bytes);
         EXPECT_EQ(receive(node, "in.pkt").exit_status, 0);
         run_result again = receive(node, "in.pkt");
         EXPECT_EQ(again.exit_status, 0);
         EXPECT_NE(again.out.find("Tolvarix Error(RAR): 'in.pkt' was received before, at "),
                   std::string::npos)
             << again.out;
       }},
      {"a copy under another name",
       [&](const node_dir& node, const mixed_inbound& in) {
         EXPECT_EQ(receive(node, copy_of(node, in.bytes)).exit_status, 0);
         EXPECT_EQ(receive(node, copy_of(node, in.bytes)).exit_status, 0);
       }},
      {"eight copies at once",
       [&](const node_dir& node, const mixed_inbound& in) {
         std::vector<child_process> runs;
         for (int i = 0; i < 8; ++i) {
           runs.push_back(testing::start_tolvar(node.root(), {copy_of(node, in.bytes), ".0"}));
         }
         for (child_process& run : runs) EXPECT_EQ(run.wait().exit_status, 0);
       }},
      {"copies after kills at random moments",
       [&](const node_dir& node, const mixed_inbound& in) {
         kill_until_finished(node, in.bytes, random);
       }},
      {"a copy after status 1 part way (a reply that cannot be written)",
       [&](const node_dir& node, const mixed_inbound& in) {
         std::filesystem::create_directory(node.packets_path());
         run_result stopped = receive(node, copy_of(node, in.bytes));
         EXPECT_EQ(stopped.exit_status, 1) << stopped.out;
         EXPECT_TRUE(holds_progress(node));
         std::filesystem::remove(node.packets_path());
         EXPECT_EQ(receive(node, copy_of(node, in.bytes)).exit_status, 0);
       }},
      {"a copy after status 2 (a packet neither delivered nor kept)",
       [&](const node_dir& node, const mixed_inbound& in) {
         std::filesystem::create_directories(node.undelivered_path());
         run_result stopped = receive(node, copy_of(node, in.bytes));
         EXPECT_EQ(stopped.exit_status, 2) << stopped.out;
         // Stopped at the packet: nothing after it was done.
         std::optional<std::vector<std::string>> records =
             testing::records_of(read_file(node.games_dir() + "chess.in"));
         ASSERT_TRUE(records);
         EXPECT_LT(records->size(), in.records.size());
         std::filesystem::remove(node.undelivered_path());
         EXPECT_EQ(receive(node, copy_of(node, in.bytes)).exit_status, 0);
       }},
      {"grown after it was handed",
       [&](const node_dir& node, const mixed_inbound& in) {
         const std::string half = in.bytes.substr(0, in.bytes.size() / 2);
         write_file(node.path("in.pkt"), half);
         EXPECT_EQ(receive(node, "in.pkt").exit_status, 0);
         write_file(node.path("in.pkt"), in.bytes);
         run_result grown = receive(node, "in.pkt");
         EXPECT_EQ(grown.exit_status, 0);
         EXPECT_NE(grown.out.find("where the bytes received before end"), std::string::npos)
             << grown.out;
       }},
      {"grown after a kill",
       [&](const node_dir& node, const mixed_inbound& in) {
         const std::string half = in.bytes.substr(0, in.bytes.size() / 2);
         child_process run = testing::start_tolvar(node.root(), {copy_of(node, half), ".0"});
         std::this_thread::sleep_for(std::chrono::milliseconds(3));
         run.send_signal(testing::KILL_SIGNAL);
         run.wait();
         EXPECT_EQ(receive(node, copy_of(node, in.bytes)).exit_status, 0);
       }},
      {"touched",
       [&](const node_dir& node, const mixed_inbound& in) {
         write_file(node.path("in.pkt"), in.bytes);
         EXPECT_EQ(receive(node, "in.pkt").exit_status, 0);
         std::filesystem::last_write_time(node.path("in.pkt"),
                                          std::filesystem::file_time_type::clock::now());
         EXPECT_EQ(receive(node, "in.pkt").exit_status, 0);
       }},
  };
  for (const handing& c : cases) {
    SCOPED_TRACE(c.name);
    node_dir node;
    testing::register_chess(node);
    c.hand(node, inbound);
    EXPECT_EQ(testing::effects_not_once(node, inbound), "");
    // And once more, by yet another name: nothing changes.
    run_result last = receive(node, copy_of(node, bytes));
    EXPECT_EQ(last.exit_status, 0);
    EXPECT_NE(last.out.find("Tolvarix Error(RAR): "), std::string::npos) << last.out;
    EXPECT_EQ(testing::effects_not_once(node, inbound), "");
    EXPECT_FALSE(holds_progress(node));
  }
}

// A kill at each system call of the run's end that keeps something: the
// flushes, the journal's line, the removal of the progress. Injected with
// strace, which stops the run at exactly that call.
TEST(HandedAgain, AKillAtEachStepOfTheRunsEndRepeatsNothing) {
  if (!testing::can_run("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const mixed_inbound inbound = testing::make_mixed_inbound(30);
  struct step {
    const char* name;
    std::string call;
    bool on_journal = false;   // only calls on the journal
    bool on_progress = false;  // only calls on the progress
    int when = 1;
  };
  std::vector<step> steps;
  for (int when = 1; when <= 6; ++when)
    steps.push_back({"fdatasync", "fdatasync", false, false, when});
  for (int when = 1; when <= 3; ++when) steps.push_back({"fsync", "fsync", false, false, when});
  // The journal's line of the finished content comes after one line for
  // each packet kept.
  steps.push_back(
      {"the journal's line", "write", true, false, static_cast<int>(inbound.kept.size()) + 1});
  steps.push_back({"the progress's removal", "unlink", false, true, 1});
  for (const step& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " #" + std::to_string(s.when));
    node_dir node;
    testing::register_chess(node);
    write_file(node.path("in.pkt"), inbound.bytes);
    std::vector<std::string> args = {"-f", "-o", "/dev/null", "-qq"};
    if (s.on_journal) args.insert(args.end(), {"-P", journal_path(node.network_folder())});
    if (s.on_progress) {
      args.insert(args.end(),
                  {"-P", progress_path(node.network_folder(), digest_of(inbound.bytes))});
    }
    args.insert(args.end(), {"-e", "trace=" + s.call, "-e",
                             "inject=" + s.call + ":signal=SIGKILL:when=" + std::to_string(s.when),
                             testing::built_tolvar(), "in.pkt", ".0"});
    // The leak check of a sanitized build cannot work under ptrace; the
    // runs beside this one are checked by it.
    run_result cut =
        testing::run_in(node.root(), "/usr/bin/strace", args, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(cut.exit_status == 0 || cut.exit_status == testing::KILLED_STATUS) << cut.err;
    // These calls happen in every run: the kill came.
    if (s.on_journal || s.on_progress || (s.call == "fdatasync" && s.when == 1)) {
      EXPECT_EQ(cut.exit_status, testing::KILLED_STATUS);
    }
    run_result again = receive(node, copy_of(node, inbound.bytes));
    EXPECT_EQ(again.exit_status, 0) << again.out;
    EXPECT_EQ(testing::effects_not_once(node, inbound), "");
    EXPECT_FALSE(holds_progress(node));
  }
}

// The pitfall of replays: a kept file holds its packets byte for byte, so a
// replay in which nothing could be delivered writes a kept file with exactly
// the bytes it replayed.
TEST(HandedAgain, AKeptPacketReplayedAnyNumberOfTimesIsDeliveredOnce) {
  node_dir node;
  const std::string go = node.games_dir() + "go.in";
  const std::string unknown = test_packet().game_id("Go").text("go move").bytes();
  const std::string known = test_packet().text("chess move").bytes();
  testing::register_chess(node);
  write_file(node.path("in.pkt"), known + unknown);
  ASSERT_EQ(receive(node, "in.pkt").exit_status, 0);
  ASSERT_EQ(read_file(node.undelivered_path()), unknown);

  // Replayed twice while Go is still unknown: kept again each time, once.
  for (const char* replay : {"replay1.pkt", "replay2.pkt"}) {
    std::filesystem::rename(node.undelivered_path(), node.path(replay));
    EXPECT_EQ(receive(node, replay).exit_status, 0);
    EXPECT_EQ(read_file(node.undelivered_path()), unknown) << replay;
  }
  // Replayed in place, not moved aside: it is there already, and stays once.
  std::filesystem::copy_file(node.undelivered_path(), node.path("in-place.pkt"));
  EXPECT_EQ(testing::run_tolvar(node.root(), {node.undelivered_path(), ".0"}).exit_status, 0);
  EXPECT_EQ(read_file(node.undelivered_path()), unknown);

  node.write_registry(
      lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "chess.in") +
      lay_out_registry_record("Go", "Board", "11", go));
  std::filesystem::rename(node.undelivered_path(), node.path("replay3.pkt"));
  EXPECT_EQ(receive(node, "replay3.pkt").exit_status, 0);
  EXPECT_EQ(testing::records_of(read_file(go)), std::vector<std::string>{"go move"});
  EXPECT_FALSE(testing::file_exists(node.undelivered_path()));

  // Every file handed again: nothing more.
  for (const char* name : {"in.pkt", "replay1.pkt", "replay2.pkt", "in-place.pkt", "replay3.pkt"}) {
    EXPECT_EQ(receive(node, name).exit_status, 0) << name;
  }
  EXPECT_EQ(testing::records_of(read_file(go)), std::vector<std::string>{"go move"});
  EXPECT_EQ(testing::records_of(read_file(node.games_dir() + "chess.in")),
            std::vector<std::string>{"chess move"});
  // The same packet in another file from the host is that one packet too.
  write_file(node.path("other.pkt"), test_packet().text("another").bytes() + unknown);
  EXPECT_EQ(receive(node, "other.pkt").exit_status, 0);
  EXPECT_EQ(testing::records_of(read_file(go)), std::vector<std::string>{"go move"});
}

TEST(HandedAgain, ContentThatDiffersInOneByteIsWorkedThroughInFull) {
  node_dir node;
  testing::register_chess(node);
  const mixed_inbound first = testing::make_mixed_inbound(20);
  std::string second = first.bytes;
  second[second.size() - 1] ^= 1;  // the last byte of the last record's text
  write_file(node.path("a.pkt"), first.bytes);
  write_file(node.path("b.pkt"), second);
  EXPECT_EQ(receive(node, "a.pkt").exit_status, 0);
  EXPECT_EQ(receive(node, "b.pkt").exit_status, 0);
  std::optional<std::vector<std::string>> records =
      testing::records_of(read_file(node.games_dir() + "chess.in"));
  ASSERT_TRUE(records);
  // Every packet of both, save the notices of nodes that the second file's
  // join requests find listed already.
  const std::size_t both = 2 * first.records.size() - first.joins;
  EXPECT_EQ(records->size(), both);
  EXPECT_EQ(testing::packets_of(node.packets())->size(), 2 * first.joins);
  // Two packets of one file with the same bytes are two packets.
  const std::string twice = test_packet().text("same").bytes();
  write_file(node.path("c.pkt"), twice + twice);
  EXPECT_EQ(receive(node, "c.pkt").exit_status, 0);
  records = testing::records_of(read_file(node.games_dir() + "chess.in"));
  ASSERT_TRUE(records);
  EXPECT_EQ(records->size(), both + 2);
}

// After a power cut, a progress note of the boot before is trusted only as
// far as its last flush: whatever the cut run did after it may come again,
// but nothing is skipped.
TEST(HandedAgain, ProgressOfAnotherBootGoesOnFromItsLastFlushAndSkipsNothing) {
  node_dir node;
  testing::register_chess(node);
  const mixed_inbound inbound = testing::make_mixed_inbound(30);
  write_file(node.path("in.pkt"), inbound.bytes);
  // Stopped part way (status 1), with a flush: the note records that point.
  std::filesystem::create_directory(node.packets_path());
  ASSERT_EQ(receive(node, "in.pkt").exit_status, 1);
  std::filesystem::remove(node.packets_path());
  const std::string progress = progress_path(node.network_folder(), digest_of(inbound.bytes));
  std::string file = read_file(progress);
  std::optional<slot_found> latest = latest_slot(file);
  ASSERT_TRUE(latest);
  std::string note(latest->note);
  // The same note, as if written in another boot: the boot's field is the
  // fifth word.
  std::size_t at = 0;
  for (int word = 0; word < 4; ++word) at = note.find(' ', at) + 1;
  std::size_t end = note.find(' ', at);
  note.replace(at, end - at, "another-boot");
  std::string slot;
  lay_out_slot(slot, latest->sequence, note);
  file.replace(slot_offset(latest->slot), slot.size(), slot);
  write_file(progress, file);
  EXPECT_EQ(receive(node, "in.pkt").exit_status, 0);
  EXPECT_EQ(testing::effects_not_once(node, inbound), "");
}

// The host still writing the file while the run works: what it adds is
// handled too, before the run ends with status 0 and the host deletes it.
TEST(HandedAgain, PacketsAddedWhileTheRunWorksAreHandledToo) {
  node_dir node;
  testing::register_chess(node);
  const std::string added = test_packet().text("added meanwhile").bytes();
  write_file(node.path("added.pkt"), added);
  // The decoder of the first packet plays the host, appending to the file.
  testing::place_test_program(node.path("GDE5.EXE"),
                              testing::codec("add-file added.pkt\nappend in.pkt"));
  write_file(node.path("in.pkt"), test_packet().encode_key(5).text("first").bytes());
  run_result run = receive(node, "in.pkt");
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(testing::records_of(read_file(node.games_dir() + "chess.in")),
            (std::vector<std::string>{"first", "added meanwhile"}));
  // The file as it ended up is the one received.
  EXPECT_NE(receive(node, "in.pkt").out.find("Tolvarix Error(RAR): "), std::string::npos);
}

TEST(HandedAgain, ARunThatCannotKeepItsJournalEndsBeforeAnyEffect) {
  node_dir node;
  testing::register_chess(node);
  // The node's own folder cannot be made: a file has its name.
  write_file(node.data_dir() + "TOLVAR", "");
  write_file(node.path("in.pkt"), test_packet().text("move").bytes());
  run_result run = receive(node, "in.pkt");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("Tolvarix Error(RNK): Can not keep what is received in '" +
                         node.network_folder() + "'.\r\n"),
            std::string::npos)
      << run.out;
  // The journal of events, in the same folder, says on its own line that it
  // goes without; the run's own failure is the last line.
  const std::string rnk =
      "tolvar: cannot keep '" + node.network_folder() + "': Not a directory (RNK)\n";
  ASSERT_GE(run.err.size(), rnk.size());
  EXPECT_EQ(run.err.substr(run.err.size() - rnk.size()), rnk) << run.err;
  EXPECT_FALSE(testing::file_exists(node.games_dir() + "chess.in"));
}

// A run whose user cannot make or write the network's own folder could not
// tell a file it received before, nor take up one it was cut off in: it says
// so and does nothing.
TEST(HandedAgain, ARunWhoseUserCannotWriteTheNetworksFolderEndsBeforeAnyEffect) {
  if (!testing::can_run_as_other_user()) GTEST_SKIP() << "needs root and setpriv";
  struct {
    const char* name;
    bool folder_made;  // made by root before, so the user can make nothing in it
  } cases[] = {{"the data directory", false}, {"the network's folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_dir node;
    testing::register_chess(node);
    namespace fs = std::filesystem;
    const fs::perms open_to_all = fs::perms::all;
    fs::permissions(node.root(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    // Everything the run reads (which it opens for writing too, as the host
    // does) and every folder it writes in is the user's; the data directory
    // is not.
    for (const std::string& path :
         {node.log_dir(), node.games_dir(), node.net_dir(), node.path("CONFIG.DAT"),
          node.networks_path(), node.registry_path()}) {
      fs::permissions(path, open_to_all);
    }
    if (c.folder_made) fs::create_directories(node.network_folder());
    write_file(node.path("in.pkt"), test_packet().text("move").bytes());
    run_result run = testing::run_tolvar_as_other_user(node.root(), {"in.pkt", ".0"});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Tolvarix Error(RNK): Can not keep what is received in '"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find(": Permission denied (RNK)\n"), std::string::npos) << run.err;
    EXPECT_FALSE(testing::file_exists(node.games_dir() + "chess.in"));
  }
}

}  // namespace
}  // namespace tolvar
