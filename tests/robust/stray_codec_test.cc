// Codec programs that outlive the pass they were started for: a decoder
// whose run is killed while it still works, and one that leaves a child of
// its own behind that writes later. Neither may ever write into the work file
// of another run: each run must deliver its own packet's data.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "frame/child_process.h"
#include "games/game_records.h"
#include "games/game_registry.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

class StrayCodec : public ::testing::Test {
 protected:
  node_dir node;
  std::string game_file = node.games_dir() + "chess.in";

  void SetUp() override {
    node.write_registry(lay_out_registry_record("Chess", "Board", "11", game_file));
  }

  void write_inbound(const std::string& name, const std::string& text) {
    write_file(node.path(name), test_packet().encode_key(5).text(text).bytes());
  }

  std::vector<std::string> records() {
    game_records read = read_game_records(read_file(game_file));
    EXPECT_EQ(read.problem, "");
    std::vector<std::string> data;
    for (const game_record& record : read.records) data.push_back(record.data);
    return data;
  }
};

TEST_F(StrayCodec, ADecoderOfAKilledRunNeverWritesIntoTheNextRunsWorkFile) {
  // The decoder takes its input, waits, and then writes what it took.
  testing::place_test_program(node.path("GDE5.EXE"),
                              "add decoded(\nadd-file\nsleep 1000\nadd )\nwrite\n");
  write_inbound("first.pkt", "first");
  write_inbound("second.pkt", "second");
  child_setup setup;
  setup.directory = node.root();
  setup.output = child_stream::discard;
  child_process killed(testing::built_tolvar(), {testing::built_tolvar(), "first.pkt", ".0"},
                       setup);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  killed.send_signal(testing::KILL_SIGNAL);
  EXPECT_EQ(killed.wait().exit_status, testing::KILLED_STATUS);

  // The second run waits for the killed run's decoder to let go of the work
  // directory before it makes its own work file.
  ASSERT_EQ(testing::run_tolvar(node.root(), {"second.pkt", ".0"}).exit_status, 0);
  EXPECT_EQ(records(), std::vector<std::string>{"decoded(second)"});
  EXPECT_FALSE(testing::file_exists(node.path("P1.XXX")));
}

TEST_F(StrayCodec, AChildThatADecoderLeavesBehindNeverWritesIntoTheNextRunsWorkFile) {
  // The decoder hands its work to a child in the background and ends at
  // once; the child writes a second later, by the work file's name.
  write_file(node.path("STRAY.TXT"), "sleep 1000\ntext stray\nwrite P1.XXX\n");
  testing::place_test_program(node.path("GDE5.EXE"), "start STRAY.TXT\ntext decoded\nappend\n");
  write_inbound("first.pkt", "first ");
  write_inbound("second.pkt", "second ");
  ASSERT_EQ(testing::run_tolvar(node.root(), {"first.pkt", ".0"}).exit_status, 0);
  ASSERT_EQ(testing::run_tolvar(node.root(), {"second.pkt", ".0"}).exit_status, 0);
  EXPECT_EQ(records(), (std::vector<std::string>{"first decoded", "second decoded"}));
}

TEST_F(StrayCodec, AWorkFileLinkPlantedInTheFolderIsNeverWrittenThrough) {
  testing::place_test_program(node.path("GDE5.EXE"), "text !\nappend\n");
  std::string target = node.path("precious");
  write_file(target, "precious bytes");
  std::error_code error;
  std::filesystem::create_symlink(target, node.path("P1.XXX"), error);
  if (error) TOLVAR_SKIP_ON_WINDOWS("this user may not make a symbolic link: " << error.message());
  ASSERT_FALSE(error) << error.message();
  write_inbound("in.pkt", "text");
  ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
  EXPECT_EQ(read_file(target), "precious bytes");
  EXPECT_EQ(records(), std::vector<std::string>{"text!"});
}

}  // namespace
}  // namespace tolvar
