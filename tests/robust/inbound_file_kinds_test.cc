// What receive mode is handed and where its output goes: an inbound file that
// is not a regular file is refused at once, and a console that goes away
// part way through a run does not end it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/child_process.h"
#include "games/game_records.h"
#include "games/game_registry.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

TEST(InboundFileKinds, AFifoOrADirectoryIsRefusedAtOnceAsAnInputFileThatCannotBeFound) {
  node_dir node;
  TOLVAR_SKIP_ON_WINDOWS("it has no FIFOs");
  ASSERT_TRUE(testing::make_fifo(node.path("fifo")));
  ASSERT_TRUE(std::filesystem::create_directory(node.path("folder")));
  const struct {
    const char* name;
    const char* why;
  } kinds[] = {{"fifo", "is not a regular file"}, {"folder", "is a directory"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    testing::run_result run = testing::run_tolvar(node.root(), {kind.name, ".0"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out,
              "Tolvar v1.00\r\nTolvarix Error(RPF): Can not find input file.\r\nAborted..\r\n");
    EXPECT_EQ(run.err,
              std::string("tolvar: cannot read '") + kind.name + "': " + kind.why + " (RPF)\n");
  }
}

TEST(InboundFileKinds, AConsoleThatClosesEarlyDoesNotEndTheRun) {
  TOLVAR_SKIP_ON_WINDOWS("the reader that goes early is a shell pipeline");
  node_dir node;
  const std::string game_file = node.games_dir() + "chess.in";
  node.write_registry(lay_out_registry_record("Chess", "Board", "11", game_file));
  std::string inbound;
  for (int i = 0; i < 100; ++i) {
    inbound += test_packet().text("move " + std::to_string(i)).bytes();
  }
  write_file(node.path("p.pkt"), inbound);

  // The reader of the console takes 20 bytes and goes; the shell reports
  // how the run itself ended.
  child_setup setup;
  setup.directory = node.root();
  setup.output = child_stream::collect;
  child_result piped =
      run_child("/bin/sh",
                {"sh", "-c", "{ \"$0\" p.pkt .0; echo $? > run.status; } | head -c 20",
                 testing::built_tolvar()},
                setup);
  EXPECT_EQ(piped.output, std::string("Tolvar v1.00\r\n  Recieving").substr(0, 20));
  EXPECT_EQ(read_file(node.path("run.status")), "0\n");

  game_records read = read_game_records(read_file(game_file));
  ASSERT_EQ(read.records.size(), 100u);
  EXPECT_EQ(read.records[99].data, "move 99");
}

}  // namespace
}  // namespace tolvar
