// On disk before the host is told: every file a run writes in a game's
// folder, the network folder or the data folder is flushed after its last
// write and before the run ends, or, sending, before it says "Proccessing";
// and the folder of every file it made is flushed after the file was made,
// each file by itself or, where a run writes many, with its file system.
// Shown from outside, on the real program's system calls (strace -f -y).
// The log, the journal of events and the run's notes are not what the host
// deletes on the run's word; files the run removes again (its progress)
// need no flush.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/append.h"
#include "frame/event_log.h"
#include "frame/journal.h"
#include "games/game_registry.h"
#include "games/systems_list.h"
#include "packets/packet_writer.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::read_file;
using testing::test_packet;
using testing::write_file;

const char* const STRACE = "/usr/bin/strace";

// What a run did to each file, by the order of its system calls.
struct file_calls {
  std::size_t first_write = 0, last_write = 0, last_flush = 0;
  bool written = false, flushed = false;
};

struct traced_run {
  int exit_status = -1;
  std::map<std::string, file_calls> files;  // by the path strace resolved
  std::size_t reported_sent = 0;            // the console's "Proccessing" line
  std::size_t file_system_flushes = 0;      // syncfs: everything written before it
  std::size_t last_file_system_flush = 0;

  // Whether the file's bytes written by then were flushed, by itself or with
  // its file system (the node lies on one).
  bool flushed_after(const file_calls& calls, std::size_t order) const {
    return (calls.flushed && calls.last_flush > order) || last_file_system_flush > order;
  }
};

// Traces the built tolvar run with `args` in the node, started through
// `runner` (a program and its arguments that then start tolvar) when given.
traced_run trace_tolvar(const testing::node_dir& node, const std::vector<std::string>& args,
                        const std::vector<std::string>& runner = {},
                        const std::string& program = testing::built_tolvar()) {
  const std::string trace = node.path("strace.out");
  std::vector<std::string> command = {
      "-f", "-y",  "-s", "32",
      "-o", trace, "-e", "trace=write,pwrite64,writev,ftruncate,fsync,fdatasync,syncfs",
  };
  command.insert(command.end(), runner.begin(), runner.end());
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  // The leak checker of a sanitized build traces the process itself, which
  // it cannot under strace: it is left out of a traced run.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::string options = "ASAN_OPTIONS=";
  if (sanitizer != nullptr && *sanitizer != '\0') options.append(sanitizer).append(":");
  options.append("detect_leaks=0");
  traced_run run;
  run.exit_status = testing::run_in(node.root(), STRACE, command, {options}).exit_status;
  std::istringstream lines(read_file(trace));
  const std::regex call(R"(^(?:\d+ +)?(\w+)\(\d+<([^>]*)>(.*)$)");
  std::size_t order = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, call)) continue;
    ++order;
    const std::string name = match[1], path = match[2];
    file_calls& calls = run.files[path];
    if (name == "syncfs") {
      ++run.file_system_flushes;
      run.last_file_system_flush = order;
    } else if (name == "fsync" || name == "fdatasync") {
      calls.flushed = true;
      calls.last_flush = order;
    } else {
      if (!calls.written) calls.first_write = order;
      calls.written = true;
      calls.last_write = order;
      if (match[3].str().find("Proccessing") != std::string::npos) run.reported_sent = order;
    }
  }
  return run;
}

std::string real(const std::string& path) {
  return std::filesystem::weakly_canonical(path).string();
}

// Every file the run wrote below the node's folders, left in place and not
// one of the run's own notes, is flushed after its last write and before
// `before`.
void expect_all_flushed(const testing::node_dir& node, const traced_run& run, std::size_t before) {
  const std::string root = real(node.root());
  std::set<std::string> notes;
  for (const auto& [path, calls] : run.files) notes.insert(append_note_path(path));
  for (const auto& [path, calls] : run.files) {
    if (!calls.written || path.compare(0, root.size(), root) != 0) continue;
    if (!std::filesystem::exists(path) || std::filesystem::is_directory(path)) continue;
    // The log and the journal of events are records for people.
    if (path == real(node.log_path()) || path == real(journal_path(node.data_dir())) ||
        notes.count(path) != 0) {
      continue;
    }
    SCOPED_TRACE(path);
    EXPECT_TRUE(run.flushed_after(calls, calls.last_write));
    EXPECT_LT(std::max(calls.last_flush, run.last_file_system_flush), before);
  }
}

// The folder of the file at `path`, made by the run, is flushed after it.
void expect_folder_flushed(const traced_run& run, const std::string& path) {
  SCOPED_TRACE(path);
  auto file = run.files.find(real(path));
  ASSERT_NE(file, run.files.end()) << "not written";
  auto folder = run.files.find(std::filesystem::path(real(path)).parent_path().string());
  file_calls none;
  EXPECT_TRUE(run.flushed_after(folder != run.files.end() ? folder->second : none,
                                file->second.first_write))
      << "its folder is not flushed";
}

class FlushedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::can_run(STRACE)) GTEST_SKIP() << "strace is not installed";
  }
  testing::node_dir node;
};

TEST_F(FlushedFiles, AReceiveRunFlushesEveryFileItWroteAndTheFolderOfEachItMade) {
  const std::string chess = node.games_dir() + "chess.in";  // there before
  const std::string go = node.games_dir() + "go.in";        // made by the run
  write_file(chess, "");
  node.write_registry(lay_out_registry_record("Chess", "Board", "11", chess) +
                      lay_out_registry_record("Go", "Stone", "11", go));
  std::string inbound = test_packet().text("chess move").bytes() +
                        test_packet().game_id("Go").game_type("Stone").text("go move").bytes() +
                        test_packet().request(REQ_ASK).from_node(12).bytes() +
                        test_packet().game_id("Ludo").text("unknown game").bytes();
  // A damaged rest: a header that claims more than the file holds.
  inbound += test_packet().text("cut").bytes().substr(0, 30);
  write_file(node.path("in.pkt"), inbound);

  traced_run run = trace_tolvar(node, {"in.pkt", ".0"});
  ASSERT_EQ(run.exit_status, 0);
  expect_all_flushed(node, run, SIZE_MAX);
  for (const std::string& made :
       {go, node.net_dir() + PACKET_FILE_NAME, systems_list_path(node.net_dir(), "Board"),
        node.undelivered_path()}) {
    expect_folder_flushed(run, made);
  }
  EXPECT_TRUE(run.files[real(chess)].flushed);
  bool damaged_flushed = false;
  for (const auto& [path, calls] : run.files) {
    if (path.find("/DAMAGED") != std::string::npos && calls.flushed) damaged_flushed = true;
  }
  EXPECT_TRUE(damaged_flushed);
}

// Many files on one file system are flushed with it, at once: one by one,
// each new file's flush waited for a journal commit of its own.
TEST_F(FlushedFiles, ARunThatWritesToManyGamesFlushesTheirFileSystemOnceAfterTheLastWrite) {
  std::string registry, inbound;
  std::vector<std::string> made;
  for (int game = 0; game < 100; ++game) {
    const std::string id = "G" + std::to_string(game);
    made.push_back(node.games_dir() + id + ".in");
    registry += lay_out_registry_record(id, "Board", "11", made.back());
    inbound += test_packet().game_id(id).text("move").bytes();
  }
  node.write_registry(registry);
  write_file(node.path("in.pkt"), inbound);

  traced_run run = trace_tolvar(node, {"in.pkt", ".0"});
  ASSERT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.file_system_flushes, 1u);
  expect_all_flushed(node, run, SIZE_MAX);
  for (const std::string& file : made) expect_folder_flushed(run, file);
}

// A game inbound file the run may append to but not read (a game that keeps
// its records to itself) gets its record; it is flushed all the same, and
// its flush is no failure. Run by a user of its own, since root reads any
// file.
TEST_F(FlushedFiles, AGameFileTheRunMayWriteButNotReadIsFlushedWithoutAFailure) {
  const std::vector<std::string> as_nobody = testing::as_user_of_its_own();
  if (as_nobody.empty()) GTEST_SKIP() << "needs root and setpriv to run as a user of its own";
  const std::string chess = node.games_dir() + "chess.in";
  node.write_registry(lay_out_registry_record("Chess", "Board", "11", chess));
  write_file(chess, "");
  write_file(node.path("in.pkt"), test_packet().text("move").bytes());
  namespace fs = std::filesystem;
  testing::open_to_every_user(node.root());
  fs::permissions(chess, fs::perms(0222));
  // The program is run from the node, which the user may enter wherever the
  // build lies.
  const std::string program = node.path("tolvar");
  fs::copy_file(testing::built_tolvar(), program);

  traced_run run = trace_tolvar(node, {"in.pkt", ".0"}, as_nobody, program);
  EXPECT_EQ(run.exit_status, 0) << node.log();
  EXPECT_EQ(node.log().find("RFL"), std::string::npos) << node.log();
  EXPECT_EQ(testing::records_of(read_file(chess)), std::vector<std::string>{"move"});
  EXPECT_TRUE(run.flushed_after(run.files[real(chess)], run.files[real(chess)].last_write));
  expect_all_flushed(node, run, SIZE_MAX);
}

TEST_F(FlushedFiles, ASendRunFlushesItsPacketAndTheNewFolderEntryBeforeReportingItSent) {
  write_file(systems_list_path(node.net_dir(), "Board"), "5\r\n6\r\n");
  write_file(node.path("move.txt"), std::string(5000, 'x'));  // across a page, with a note
  traced_run run = trace_tolvar(node, {"/S", "/IChess", "/YBoard", "/Fmove.txt"});
  ASSERT_EQ(run.exit_status, 0);
  ASSERT_GT(run.reported_sent, 0u);
  expect_all_flushed(node, run, run.reported_sent);
  expect_folder_flushed(run, node.net_dir() + PACKET_FILE_NAME);
  EXPECT_LT(run.files[real(node.net_dir())].last_flush, run.reported_sent);
}

}  // namespace
}  // namespace tolvar
