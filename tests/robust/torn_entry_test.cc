// Runs ended by a signal while they write long entries: a receive run of
// 32767-byte records, and a broadcast to a 65535-node systems list with a
// 10240-byte text. Whatever the signal and the moment, every file must hold
// whole entries only, and every entry appended after a run that was killed
// part way must be read where it belongs. SIGTERM and SIGINT must end a run
// only after the entry it writes is whole; SIGKILL, which nothing defers,
// leaves a torn tail that the next append cuts back.
//
// TOLVAR_STRESS_ROUNDS sets the number of signals of each kind (12 by
// default; docs/reliability.md has the long runs).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/child_process.h"
#include "games/game_records.h"
#include "games/game_registry.h"
#include "packets/packet_writer.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/stress.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

int stress_rounds() { return testing::stress_rounds(12); }

// How long a run of `args` takes when nothing stops it.
std::chrono::steady_clock::duration length_of_run(const node_dir& node,
                                                  const std::vector<std::string>& args) {
  auto started = std::chrono::steady_clock::now();
  child_process run = testing::start_tolvar(node.root(), args);
  run.wait();
  return std::chrono::steady_clock::now() - started;
}

// Starts a run of `args`, sends it `signal` at a moment spread over the
// length of an unstopped run, and gives how it ended.
int signal_part_way(const node_dir& node, const std::vector<std::string>& args,
                    std::chrono::steady_clock::duration length, std::mt19937& random, int signal) {
  std::uniform_real_distribution<double> fraction(0.02, 1.0);
  child_process run = testing::start_tolvar(node.root(), args);
  std::this_thread::sleep_for(length * fraction(random));
  run.send_signal(signal);
  return run.wait().exit_status;
}

const int SIGNALS[] = {testing::KILL_SIGNAL, SIGTERM, SIGINT};

TEST(TornEntries, LongRecordsStayWholeWhateverSignalEndsTheRun) {
  node_dir node;
  const std::string game_file = node.games_dir() + "chess.in";
  node.write_registry(lay_out_registry_record("Chess", "Board", "11", game_file));
  std::string long_records;
  for (int i = 0; i < 60; ++i) {
    long_records +=
        test_packet().text(std::string(RECORD_MAX_LENGTH, static_cast<char>('a' + i % 26))).bytes();
  }
  write_file(node.path("long.pkt"), long_records);

  std::mt19937 random(20261222);
  const std::vector<std::string> receive = {"long.pkt", ".0"};
  auto length = length_of_run(node, receive);
  std::vector<std::string> markers;
  for (int signal : SIGNALS) {
    for (int round = 0; round < stress_rounds(); ++round) {
      int status = signal_part_way(node, receive, length, random, signal);
      EXPECT_TRUE(status == 128 + signal || status == 0) << "signal " << signal << ": " << status;
      // The next run appends a record of its own after whatever was left.
      std::string marker = "marker " + std::to_string(markers.size());
      markers.push_back(marker);
      write_file(node.path("marker.pkt"), test_packet().text(marker).bytes());
      ASSERT_EQ(testing::run_tolvar(node.root(), {"marker.pkt", ".0"}).exit_status, 0);
    }
  }

  game_records read = read_game_records(read_file(game_file));
  ASSERT_EQ(read.problem, "") << "at offset " << read.problem_offset;
  std::vector<std::string> found;
  for (const game_record& record : read.records) {
    if (record.data.compare(0, 7, "marker ") == 0) {
      found.push_back(record.data);
    } else {
      EXPECT_EQ(record.data.size(), RECORD_MAX_LENGTH);
      EXPECT_EQ(record.data.find_first_not_of(record.data[0]), std::string::npos);
    }
  }
  EXPECT_EQ(found, markers);
  // The notes of killed runs were settled by the runs after them, and
  // removed once they were done with the file.
  EXPECT_EQ(testing::names_in(node.games_dir()), std::vector<std::string>{"chess.in"});
}

TEST(TornEntries, LongBroadcastsStayWholeWhateverSignalEndsTheRun) {
  node_dir node;
  std::string list;
  for (int n = 1; n <= 65535; ++n) list += std::to_string(static_cast<std::int16_t>(n)) + "\r\n";
  write_file(node.net_dir() + "GBoard.NET", list);
  write_file(node.path("long.txt"), std::string(10240, 'x'));
  write_file(node.path("short.txt"), "short");
  const std::vector<std::string> broadcast = {"/S", "/IChess", "/YBoard", "/Flong.txt"};

  std::mt19937 random(20261223);
  auto length = length_of_run(node, broadcast);
  std::size_t short_sends = 0;
  for (int signal : SIGNALS) {
    for (int round = 0; round < stress_rounds(); ++round) {
      int status = signal_part_way(node, broadcast, length, random, signal);
      EXPECT_TRUE(status == 128 + signal || status == 0) << "signal " << signal << ": " << status;
      // The next run appends a packet of its own after whatever was left.
      ASSERT_EQ(testing::run_tolvar(node.root(), {"/S", "/IChess", "/YBoard", "/T7", "/Fshort.txt"})
                    .exit_status,
                0);
      ++short_sends;
    }
  }

  std::optional<std::vector<packet>> packets = testing::packets_of(node.packets());
  ASSERT_TRUE(packets) << "P1.NET is not whole packets";
  std::size_t short_ones = 0, long_ones = 0;
  for (const packet& p : *packets) {
    if (p.text == "short") {
      EXPECT_EQ(p.net.to_node, 7);
      ++short_ones;
    } else {
      EXPECT_EQ(p.text, std::string(10240, 'x'));
      EXPECT_EQ(p.node_list.size(), 65535u);
      ++long_ones;
    }
  }
  EXPECT_EQ(short_ones, short_sends);
  EXPECT_GE(long_ones, 1u);  // the unstopped run's, at least
  EXPECT_EQ(testing::names_in(node.net_dir()),
            (std::vector<std::string>{"GBoard.NET", PACKET_FILE_NAME}));
}

}  // namespace
}  // namespace tolvar
