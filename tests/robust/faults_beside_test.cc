// What fails beside the program: its codecs, the reads of its own tables,
// the disk under its notice and its inbound file, and the kind of file found
// where it appends; and what a remote node chooses: the bytes of its names
// and the node it asks to join as. Each case runs the built program in a
// fresh node and shows that nothing is delivered wrong, nothing is dropped,
// and the code and the exit status say what happened.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame/child_process.h"
#include "frame/event_log.h"
#include "frame/network_selection.h"
#include "games/game_records.h"
#include "games/game_registry.h"
#include "packets/packet_format.h"
#include "receive/undelivered.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/output.h"
#include "support/platform.h"
#include "support/read_fault.h"
#include "support/receive_fixture.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::BANNER;
using testing::codec;
using testing::file_exists;
using testing::node_dir;
using testing::place_test_program;
using testing::read_file;
using testing::run_result;
using testing::test_packet;
using testing::write_file;

constexpr std::uint16_t REQUESTER = 20;

class FaultsBeside : public ::testing::Test {
 protected:
  node_dir node;
  std::string game_file = node.games_dir() + "chess.in";
  std::string registry = node.registry_path();

  void SetUp() override { register_chess(); }

  void register_chess(std::string_view flags = "11") {
    node.write_registry(testing::inbound::chess_entry(node, flags));
  }

  run_result receive(const std::string& inbound, const std::vector<std::string>& env = {}) {
    return testing::inbound::receive(node, inbound, ".0", testing::built_tolvar(), env);
  }

  // The undelivered file moved aside and received: what a sysop does once
  // the cause is mended.
  run_result replay_kept() {
    std::string moved = node.path("moved.pkt");
    std::filesystem::rename(node.undelivered_path(), moved);
    return testing::run_tolvar(node.root(), {"moved.pkt", ".0"});
  }

  std::string kept_line() const {
    return "Tolvarix Error(UDL): Kept in '" + node.undelivered_path() + "' for a later run.\r\n";
  }

  std::vector<std::string> records() const {
    return testing::records_of(read_file(game_file)).value_or(std::vector<std::string>{"?"});
  }

  std::vector<packet> sent() const {
    return testing::packets_of(node.packets()).value_or(std::vector<packet>{});
  }
};

test_packet join_request(std::uint16_t from = REQUESTER) {
  return test_packet().from_node(from).request(REQ_ASK);
}

// A decoder's failure never passes for the move: the packet is kept as it
// arrived, the rest of the file is handled, and once a working decoder is in
// place the kept packet delivers the move.
TEST_F(FaultsBeside, AFailedOrMissingDecoderKeepsThePacketAndTheRunGoesOn) {
  struct {
    const char* name;
    std::string decoder;  // empty: there is none
    std::string entry;
  } rows[] = {
      {"exits 1", codec("text garbage\nwrite\nexit 1"),
       "Tolvarix Error(CDF): GDE5.EXE exited with status 1; its result is not used.\r\n"},
      {"is killed", codec("text garbage\nwrite\nkill"),
       "Tolvarix Error(CDF): GDE5.EXE was ended by signal 9; its result is not used.\r\n"},
      {"removes its file", codec("remove"),
       "Tolvarix Error(CDF): GDE5.EXE left no work file P1.XXX; its result is not used.\r\n"},
      {"empties its file", codec("text\nwrite"),
       "Tolvarix Error(CDF): GDE5.EXE left an empty work file P1.XXX; its result is not "
       "used.\r\n"},
      {"is missing", "", "Tolvarix Error(DEF): Error with GEN/GDE.\r\n"},
  };
  const std::string keyed = test_packet().encode_key(5).text("e2e4").bytes();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.entry.find("signal") != std::string::npos &&
        testing::skipped_on_windows(row.name, "a program ends by no signal there")) {
      continue;
    }
    node.forget_what_was_received();
    std::filesystem::remove(node.path("GDE5.EXE"));
    std::filesystem::remove(game_file);
    if (!row.decoder.empty()) place_test_program(node.path("GDE5.EXE"), row.decoder);
    run_result run = receive(keyed + test_packet().text("next").bytes());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, BANNER + "  Recieving Chess/Board..." + row.entry + kept_line() +
                           "\r\n  Recieving Chess/Board...\r\n");
    EXPECT_EQ(records(), std::vector<std::string>{"next"});
    EXPECT_EQ(read_file(node.undelivered_path()), keyed);
    EXPECT_FALSE(file_exists(node.path("P1.XXX")));

    place_test_program(node.path("GDE5.EXE"), testing::UPPER_CASE_CODEC);
    EXPECT_EQ(replay_kept().exit_status, 0);
    EXPECT_EQ(records(), (std::vector<std::string>{"next", "E2E4"}));
  }
}

// A signal that asks the run to end is not held up by a decoder at work: the
// run ends by it at once, before the packet has any effect.
TEST_F(FaultsBeside, ATerminationSignalEndsTheRunWhileTheDecoderWorks) {
  place_test_program(node.path("GDE5.EXE"), codec("touch STARTED\nsleep 60000"));
  write_file(node.path("in.pkt"), test_packet().encode_key(5).text("e2e4").bytes());
  child_process run = testing::start_tolvar(node.root(), {"in.pkt", ".0"});
  for (int wait = 0; wait < 1000 && !file_exists(node.path("STARTED")); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(file_exists(node.path("STARTED")));
  run.send_signal(SIGTERM);
  child_result ended = run.wait();
  EXPECT_EQ(ended.exit_status, 128 + SIGTERM);
  // Windows has no signal to end by: there the status alone tells it.
  if (!testing::ON_WINDOWS) {
    EXPECT_EQ(ended.signal, SIGTERM);
  }
  EXPECT_NE(node.log().find("Tolvarix Error(TRM): Ended by signal 15.\r\n"), std::string::npos);
  EXPECT_FALSE(file_exists(game_file));
  EXPECT_FALSE(file_exists(node.undelivered_path()));
  EXPECT_FALSE(file_exists(node.path("P1.XXX")));
}

// A registry that cannot be read is no "no such game": game data and join
// requests alike are kept, and delivered and answered once it can be read.
TEST_F(FaultsBeside, AnUnreadableRegistryKeepsGameDataAndJoinRequestsAlike) {
  const std::string contents = read_file(registry);
  const std::string inbound = test_packet().text("e2e4").bytes() + join_request().bytes();
  auto unreadable = [&](const std::string& reason) {
    return "Tolvarix Error(LFR): Could not read '" + registry + "': " + reason + ".\r\n";
  };
  struct {
    const char* name;
    std::function<void()> make;
    std::vector<std::string> env;
    std::string reason;
  } rows[] = {
      {"a directory in its place",
       [&] {
         std::filesystem::remove(registry);
         std::filesystem::create_directory(registry);
       },
       {},
       "it is a directory"},
      {"a read that fails part way", [&] { write_file(registry, contents); },
       testing::failing_reads_of(std::string("/") + REGISTRY_FILE_NAME, 10), "Input/output error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.env.empty() &&
        testing::skipped_on_windows(row.name, "nothing can be preloaded there to make a read fail"))
      continue;
    node.forget_what_was_received();
    row.make();
    run_result run = receive(inbound, row.env);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string line =
        "  Recieving Chess/Board..." + unreadable(row.reason) + kept_line() + "\r\n";
    EXPECT_EQ(run.out, BANNER + line + line);
    EXPECT_FALSE(file_exists(game_file));
    EXPECT_FALSE(file_exists(node.packets_path()));
    EXPECT_EQ(read_file(node.undelivered_path()), inbound);

    std::filesystem::remove_all(registry);
    register_chess();
    EXPECT_EQ(replay_kept().exit_status, 0);
    EXPECT_EQ(records(), (std::vector<std::string>{"e2e4", "Added: 20-0\r\n"}));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].game.request, REQ_ACCEPTED);
    std::filesystem::remove(game_file);
    std::filesystem::remove(node.packets_path());
    std::filesystem::remove(node.net_dir() + "GBoard.NET");
  }
}

// A systems list that cannot be read cannot be tested for the node: the
// request is kept, nothing is listed or answered, and received again once
// the list can be read it is granted.
TEST_F(FaultsBeside, ASystemsListThatCannotBeReadDuringAJoinKeepsTheRequest) {
  const std::string list = node.net_dir() + "GBoard.NET";
  const std::string request = join_request().bytes();
  struct {
    const char* name;
    bool directory;
    std::string reason;
  } rows[] = {
      {"a directory in its place", true, "Is a directory"},
      {"a read that fails part way", false, "Input/output error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.directory &&
        testing::skipped_on_windows(row.name, "nothing can be preloaded there to make a read fail"))
      continue;
    node.forget_what_was_received();
    std::filesystem::remove_all(list);
    if (row.directory) {
      std::filesystem::create_directory(list);
    } else {
      write_file(list, "5\r\n6\r\n");
    }
    run_result run = receive(request, row.directory ? std::vector<std::string>{}
                                                    : testing::failing_reads_of("/GBoard.NET", 3));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, BANNER + "  Recieving Chess/Board...Tolvarix Error(LFR): Could not read '" +
                           list + "': " + row.reason + ".\r\n" + kept_line() + "\r\n");
    EXPECT_FALSE(file_exists(node.packets_path()));
    EXPECT_FALSE(file_exists(game_file));
    EXPECT_EQ(read_file(node.undelivered_path()), request);

    std::filesystem::remove_all(list);
    write_file(list, "5\r\n");
    EXPECT_EQ(replay_kept().exit_status, 0);
    EXPECT_EQ(read_file(list), "5\r\n20\r\n");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].game.request, REQ_ACCEPTED);
    std::filesystem::remove(node.packets_path());
    std::filesystem::remove(game_file);
  }
}

// The registry belongs to another user and this one may not read it: a
// sound setup to refuse, not a missing game. Needs a user of its own.
TEST_F(FaultsBeside, ARegistryThisUserMayNotReadKeepsThePacket) {
  if (!testing::can_run_as_other_user()) {
    GTEST_SKIP() << "needs root and setpriv to run as the user nobody";
  }
  std::filesystem::permissions(node.root(), std::filesystem::perms::all);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(node.root())) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
  }
  ::chmod(registry.c_str(), 0600);
  write_file(node.path("in.pkt"), test_packet().text("e2e4").bytes());
  ::chmod(node.path("in.pkt").c_str(), 0644);
  run_result run = testing::run_tolvar_as_other_user(node.root(), {"in.pkt", ".0"});
  if (run.exit_status == 126 || run.exit_status == 127) {
    GTEST_SKIP() << "the user nobody cannot run the built program here: " << run.err;
  }
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, BANNER + "  Recieving Chess/Board...Tolvarix Error(LFR): Could not read '" +
                         registry + "': Permission denied.\r\n" + kept_line() + "\r\n");
  EXPECT_FALSE(file_exists(game_file));
}

// A disk error under the inbound file is not the sender's damage: nothing is
// copied aside as damaged, the host keeps the file, and the next run does
// what is left, each packet once. The file is read twice, for its digest and
// then packet by packet; a failure in either reading stops the run.
TEST_F(FaultsBeside, AReadErrorOnTheInboundFileEndsTheRunForTheHostToKeepTheFile) {
  TOLVAR_SKIP_ON_WINDOWS("nothing can be preloaded there to make a read fail");
  const std::string first = test_packet().text("one").bytes();
  const std::string inbound =
      first + test_packet().text("two").bytes() + test_packet().text("three").bytes();
  const std::string failed = "Tolvarix Error(RRE): Reading 'in.pkt' failed at offset " +
                             std::to_string(first.size()) +
                             ": Input/output error; the inbound file must be kept for another "
                             "run.\r\n";
  struct {
    const char* name;
    long good_bytes;  // the reads of the file that still succeed
    std::string out;
    std::vector<std::string> delivered;
  } rows[] = {
      {"while its digest is taken", static_cast<long>(first.size()), BANNER + failed, {}},
      {"while its packets are read",
       static_cast<long>(inbound.size() + first.size()),
       BANNER + "  Recieving Chess/Board...\r\n" + failed,
       {"one"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    node.forget_what_was_received();
    std::filesystem::remove(game_file);
    run_result run = receive(inbound, testing::failing_reads_of("in.pkt", row.good_bytes));
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(testing::records_of(read_file(game_file)).value_or(std::vector<std::string>{}),
              row.delivered);
    for (const auto& entry : std::filesystem::directory_iterator(node.network_folder())) {
      EXPECT_EQ(entry.path().filename().string().rfind(DAMAGED_FILE_PREFIX, 0), std::string::npos);
    }

    EXPECT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
    EXPECT_EQ(records(), (std::vector<std::string>{"one", "two", "three"}));
  }
}

// The notice is part of the join: one that does not fit on the disk is kept
// as the game data it is, and received later it is exactly the notice's
// record. One that can be neither written nor kept stops the run there, and
// the next run of the file delivers it, with no second reply.
TEST_F(FaultsBeside, AJoinNoticeThatDoesNotFitOnTheDiskIsKeptForALaterRun) {
  if (!testing::can_limit_file_size()) GTEST_SKIP() << "prlimit is not available";
  const std::string notice = "Added: 20-0\r\n";
  // The game file (and, in the second row, the undelivered file) stands at
  // the limit; the journal, the progress, the list and the reply fit below it.
  constexpr std::size_t LIMIT = 4000;
  const std::string full = format_record(std::string(LIMIT - 6, 'x'));
  ASSERT_EQ(full.size(), LIMIT);
  for (bool kept_file_full : {false, true}) {
    SCOPED_TRACE(kept_file_full ? "neither written nor kept" : "kept");
    node.forget_what_was_received();
    write_file(game_file, full);
    std::filesystem::remove(node.packets_path());
    std::filesystem::remove(node.net_dir() + "GBoard.NET");
    std::string waiting;
    if (kept_file_full) {
      waiting = test_packet().game_id("Go").text(std::string(LIMIT - 44, 'w')).bytes();
      std::filesystem::create_directories(node.network_folder());
      write_file(node.undelivered_path(), waiting);
    }
    write_file(node.path("in.pkt"), join_request().bytes());
    run_result run = testing::run_tolvar_limited(node.root(), LIMIT, {"in.pkt", ".0"});
    EXPECT_EQ(run.exit_status, kept_file_full ? 2 : 0) << run.out;
    EXPECT_NE(run.out.find("Tolvarix Error(RGW): Could not write to the game inbound file"),
              std::string::npos)
        << run.out;
    // The join is recorded, so it is answered as granted.
    EXPECT_EQ(read_file(node.net_dir() + "GBoard.NET"), "20\r\n");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].game.request, REQ_ACCEPTED);
    EXPECT_EQ(read_file(game_file), full);
    std::filesystem::resize_file(game_file, 0);
    if (kept_file_full) {
      EXPECT_NE(run.out.find("Tolvarix Error(UDF): Could not keep the packet"), std::string::npos);
      EXPECT_EQ(read_file(node.undelivered_path()), waiting);
      EXPECT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
      EXPECT_EQ(read_file(game_file), format_record(notice));
      EXPECT_EQ(sent().size(), 1u);
      continue;
    }
    EXPECT_NE(run.out.find(kept_line()), std::string::npos) << run.out;
    std::vector<packet> kept =
        testing::packets_of(read_file(node.undelivered_path())).value_or(std::vector<packet>{});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].game.request, REQ_NONE);
    EXPECT_EQ(kept[0].net.from_node, REQUESTER);
    EXPECT_EQ(kept[0].net.to_node, node_dir::NODE);
    EXPECT_EQ(kept[0].text, notice);

    EXPECT_EQ(replay_kept().exit_status, 0);
    EXPECT_EQ(read_file(game_file), format_record(notice));
    EXPECT_EQ(sent().size(), 1u);
  }
}

// No open can hold a run: a FIFO or a directory where the program appends is
// refused at once. Each run is started under a timer whose SIGTERM would end
// a run that hangs (status 124); none may need it.
TEST_F(FaultsBeside, AFifoOrADirectoryWhereTheProgramAppendsIsRefusedAtOnce) {
  TOLVAR_SKIP_ON_WINDOWS("it has no FIFOs, and no timeout(1) to bound a run that hangs on one");
  write_file(node.path("msg.txt"), "e2e4");
  struct {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::string inbound;
    int status;
    std::string entry;
  } rows[] = {
      {"FIFO as game file",
       game_file,
       {"in.pkt", ".0"},
       test_packet().text("e2e4").bytes(),
       0,
       "Tolvarix Error(RGN): The game inbound file '" + game_file +
           "' is no regular file (it is a FIFO); not delivered.\r\n" + kept_line()},
      {"directory as game file",
       game_file,
       {"in.pkt", ".0"},
       test_packet().text("e2e4").bytes(),
       0,
       "Tolvarix Error(RGN): The game inbound file '" + game_file +
           "' is no regular file (it is a directory); not delivered.\r\n" + kept_line()},
      {"FIFO as P1.NET, sending",
       node.packets_path(),
       {"/S", "/IChess", "/YBoard", "/T5", "/Fmsg.txt"},
       "",
       1,
       "Tolvarix Error(GNR): Error: '" + node.packets_path() +
           "' is no packet file: it is a FIFO.\r\nAborted..\r\n"},
      {"directory as P1.NET, sending",
       node.packets_path(),
       {"/S", "/IChess", "/YBoard", "/T5", "/Fmsg.txt"},
       "",
       1,
       "Tolvarix Error(GNR): Error: '" + node.packets_path() +
           "' is no packet file: it is a directory.\r\nAborted..\r\n"},
      {"FIFO as P1.NET, answering",
       node.packets_path(),
       {"in.pkt", ".0"},
       join_request().bytes(),
       1,
       "Tolvarix Error(GNR): Error: '" + node.packets_path() +
           "' is no packet file: it is a FIFO.\r\nAborted..\r\n"},
      {"FIFO as kept file",
       node.undelivered_path(),
       {"in.pkt", ".0"},
       test_packet().game_id("Go").text("e2e4").bytes(),
       2,
       "Tolvarix Error(UDF): Could not keep the packet in '" + node.undelivered_path() +
           "'; the inbound file must be kept for another run.\r\n"},
      {"directory as kept file",
       node.undelivered_path(),
       {"in.pkt", ".0"},
       test_packet().game_id("Go").text("e2e4").bytes(),
       2,
       "Tolvarix Error(UDF): Could not keep the packet in '" + node.undelivered_path() +
           "'; the inbound file must be kept for another run.\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    node.forget_what_was_received();
    std::filesystem::create_directories(node.network_folder());
    if (std::string(row.name).find("FIFO") != std::string::npos) {
      ASSERT_TRUE(testing::make_fifo(row.path));
    } else {
      std::filesystem::create_directory(row.path);
    }
    if (!row.inbound.empty()) write_file(node.path("in.pkt"), row.inbound);
    std::vector<std::string> args = {"--signal=TERM", "--kill-after=5", "20",
                                     testing::built_tolvar()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    run_result run = testing::run_in(node.root(), "/usr/bin/timeout", args);
    EXPECT_EQ(run.exit_status, row.status) << run.out;
    EXPECT_NE(run.out.find(row.entry), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::status(row.path).type() == std::filesystem::file_type::fifo ||
                std::filesystem::is_empty(row.path));
    std::filesystem::remove_all(row.path);
    std::filesystem::remove(node.net_dir() + "GBoard.NET");
  }
  EXPECT_FALSE(file_exists(game_file));
}

// A remote node's bytes never speak in the program's voice: control bytes
// and the backslash of a game ID or type are shown escaped, on the console
// and in the log, and no line of the log begins with a packet's bytes.
TEST_F(FaultsBeside, ControlBytesOfAPacketsNamesAreShownEscaped) {
  name_field forged_id = {'\r', '\n', '#', 'T', 'o', 'l', 'v', 'a'};
  const std::string shown_forged = "\\x0D\\x0A#Tolva";
  struct {
    const char* name;
    test_packet packet;
    std::string shown;
  } rows[] = {
      {"CR LF and a line of ours", test_packet().game_id_field(forged_id).game_type("r: v1.0"),
       shown_forged + "/r: v1.0"},
      {"ESC", test_packet().game_id("\x1b[2J").game_type("\x1b]0;x"), "\\x1B[2J/\\x1B]0;x"},
      {"NUL ends the name", test_packet().game_id(std::string("Ch\0ss", 5)).game_type("a\\b"),
       "Ch/a\\x5Cb"},
      {"a well-formed name", test_packet().game_id("Go-2").game_type("x_y.z"), "Go-2/x_y.z"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    node.forget_what_was_received();
    close_kept_log();  // a log this process holds keeps its name on Windows
    std::filesystem::remove(node.log_path());
    run_result run = receive(test_packet(row.packet).text("e2e4").bytes());
    EXPECT_EQ(run.exit_status, 0);
    const std::string line = "  Recieving " + row.shown +
                             "...Tolvarix Error(GGR): No match for requested Game Type/ID.\r\n"
                             "Tolvarix Error(RCG): No Game Directory Defined!" +
                             kept_line() + "\r\n";
    EXPECT_EQ(run.out, BANNER + line);
    EXPECT_EQ(testing::log_after_start(node), line + "\r\n");
    std::filesystem::remove(node.undelivered_path());
  }
}

TEST_F(FaultsBeside, AnEscapeInAJoinedTypeIsShownEscapedInTheAddingLine) {
  TOLVAR_SKIP_ON_WINDOWS("a file name there can hold no control character");
  node.write_registry(lay_out_registry_record("Chess", "\x1b[31m", "11", game_file));
  run_result run = receive(join_request().game_type("\x1b[31m").bytes());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("Adding node @20 (Type:\\x1B[31m)\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(read_file(node.net_dir() + "G\x1b[31m.NET"), "20\r\n");
}

// Node 0 is no node, and this node is in its own game already: neither is
// listed or announced. Every other node, 65535 included, joins as the
// unsigned number it is.
TEST_F(FaultsBeside, JoinsFromNodeZeroOrFromThisNodeAreRefusedAndNodesAreUnsigned) {
  struct {
    std::uint16_t from;
    std::uint16_t reply;
    std::string out;
    std::string list;
    std::string game_file;
  } rows[] = {
      {0, REQ_FAILED,
       "Tolvarix Error(RNN): Join request from node 0 refused: node 0 is no node.\r\n", "", ""},
      {node_dir::NODE, REQ_FAILED,
       "Tolvarix Error(RNN): Join request from node 10 refused: it is this node itself.\r\n", "",
       ""},
      {65535, REQ_ACCEPTED,
       "Tolvarix Error(LFF): Can not read file.\r\nAdding node @65535 (Type:Board)\r\nREQ "
       "accepted...\r\n",
       "65535\r\n", format_record("Added: 65535-0\r\n")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.from);
    node.forget_what_was_received();
    std::filesystem::remove(node.packets_path());
    std::filesystem::remove(node.net_dir() + "GBoard.NET");
    std::filesystem::remove(game_file);
    run_result run = receive(join_request(row.from).bytes());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, BANNER + "  Recieving Chess/Board..." + row.out + "\r\n");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].game.request, row.reply);
    EXPECT_EQ(sent()[0].net.to_node, row.from);
    EXPECT_EQ(read_file(node.net_dir() + "GBoard.NET"), row.list);
    EXPECT_EQ(read_file(game_file), row.game_file);
  }
}

// CONFIG.DAT names the log's place, so its failures go to the console: one
// too short for its fields would put the log and the tables in the current
// folder.
TEST_F(FaultsBeside, AConfigShorterThanItsFieldsOrUnreadableEndsTheRun) {
  const std::string config = read_file(node.path("CONFIG.DAT"));
  struct {
    std::size_t size;
    std::string out;
  } rows[] = {
      {0, "CONFIG.DAT holds 0 bytes, fewer than the 956 that hold its fields.\r\n"},
      {210, "CONFIG.DAT holds 210 bytes, fewer than the 956 that hold its fields.\r\n"},
      {955, "CONFIG.DAT holds 955 bytes, fewer than the 956 that hold its fields.\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    write_file(node.path("CONFIG.DAT"), config.substr(0, row.size));
    run_result run = testing::run_tolvar(node.root(), {"/S", "/IChess", "/YBoard", "/T5"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, BANNER + row.out);
    EXPECT_FALSE(file_exists(node.path(LOG_FILE_NAME)));
  }
  write_file(node.path("CONFIG.DAT"), config);
  if (testing::skipped_on_windows("a read that fails",
                                  "nothing can be preloaded there to make a read fail"))
    return;
  run_result run = testing::run_tolvar(node.root(), {"/S", "/IChess", "/YBoard", "/T5"},
                                       testing::failing_reads_of("CONFIG.DAT"));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, BANNER + "CONFIG.DAT could not be read: Input/output error.\r\n");
}

TEST_F(FaultsBeside, ANetworkTableThatCannotBeReadEndsTheRunBeforeAnythingIsSent) {
  TOLVAR_SKIP_ON_WINDOWS("nothing can be preloaded there to make a read fail");
  write_file(node.path("msg.txt"), "e2e4");
  run_result run =
      testing::run_tolvar(node.root(), {"/S", "/IChess", "/YBoard", "/T5", "/Fmsg.txt"},
                          testing::failing_reads_of(std::string("/") + NETWORKS_FILE_NAME));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, BANNER + "Tolvarix Error(NUR): Could not read '" + node.data_dir() +
                         "NETWORKS.DAT': Input/output error.\r\nAborted..\r\n");
  EXPECT_FALSE(file_exists(node.packets_path()));
}

TEST_F(FaultsBeside, ASystemsListThatCannotBeReadEndsABroadcastBeforeAnythingIsSent) {
  TOLVAR_SKIP_ON_WINDOWS("nothing can be preloaded there to make a read fail");
  write_file(node.path("msg.txt"), "e2e4");
  write_file(node.net_dir() + "GBoard.NET", "5\r\n6\r\n");
  run_result run = testing::run_tolvar(node.root(), {"/S", "/IChess", "/YBoard", "/Fmsg.txt"},
                                       testing::failing_reads_of("/GBoard.NET", 3));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, BANNER + "Tolvarix Error(LFR): Could not read '" + node.net_dir() +
                         "GBoard.NET': Input/output error.\r\nAborted..\r\n");
  EXPECT_FALSE(file_exists(node.packets_path()));
}

}  // namespace
}  // namespace tolvar
