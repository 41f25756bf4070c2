// Games.xtr changed during a run, between two packets, by a codec program:
// each packet is delivered where the registry names its game at that
// packet, whether the run kept the registry's bytes or not. Run with the
// program and with the coarse rule for file times forced.

#include <gtest/gtest.h>

#include "support/each_program.h"
#include "support/files.h"
#include "support/receive_fixture.h"
#include "support/test_codec.h"

namespace tolvar {
namespace {

using namespace testing;
using namespace testing::inbound;

class RegistryChangedDuringARun : public received_by_each_program {
 protected:
  std::string record(std::string_view id, std::string_view file) const {
    return lay_out_registry_record(id, "Board", "11", node.games_dir() + std::string(file));
  }
};

test_packet chess(std::string_view text) { return from_requester().text(text); }
test_packet go(std::string_view text) { return from_requester().game_id("Go").text(text); }

TEST_P(RegistryChangedDuringARun, ARewriteOfTheSameSizeAndTimeTakesEffectAtTheNextLookup) {
  // Rewritten in place twice, each time the same size with its old
  // modification time: only the change time tells, and the second rewrite
  // comes within milliseconds of the first.
  const std::string original = record("Chess", "chess.in");
  const std::string moved = record("Chess", "check.in");
  ASSERT_EQ(original.size(), moved.size());
  node.write_registry(original);
  write_file(node.path("original.xtr"), original);
  write_file(node.path("moved.xtr"), moved);
  place_test_program(node.path("GDE7.EXE"), rewriting_codec("data/Games.xtr", "moved.xtr"));
  place_test_program(node.path("GDE8.EXE"), rewriting_codec("data/Games.xtr", "original.xtr"));
  let_files_age();

  auto run = receive(chess("a").bytes() + chess("b").encode_key(7).bytes() + chess("c").bytes() +
                     chess("d").encode_key(8).bytes() + chess("e").bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(read_file(node.games_dir() + "chess.in"), "1\r\na1\r\nd1\r\ne");
  EXPECT_EQ(read_file(node.games_dir() + "check.in"), "1\r\nb1\r\nc");
}

TEST_P(RegistryChangedDuringARun, AGameNotFoundIsLookedUpAgainAtEveryPacket) {
  // Two misses, each logged; then the game comes into the registry.
  node.write_registry(record("Chess", "chess.in"));
  write_file(node.path("both.xtr"), record("Chess", "chess.in") + record("Go", "go.in"));
  place_test_program(node.path("GDE7.EXE"), rewriting_codec("data/Games.xtr", "both.xtr"));
  let_files_age();

  const std::string missed = go("x").bytes() + go("y").bytes();
  auto run = receive(missed + chess("a").encode_key(7).bytes() + go("z").bytes());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string not_found =
      "  Recieving Go/Board...Tolvarix Error(GGR): No match for requested Game Type/ID.\r\n"
      "Tolvarix Error(RCG): No Game Directory Defined!"
      "Tolvarix Error(UDL): Kept in '" +
      node.undelivered_path() + "' for a later run.\r\n\r\n";
  EXPECT_EQ(run.out, BANNER + not_found + not_found +
                         "  Recieving Chess/Board...\r\n  Recieving Go/Board...\r\n");
  EXPECT_EQ(read_file(node.games_dir() + "chess.in"), "1\r\na");
  EXPECT_EQ(read_file(node.games_dir() + "go.in"), "1\r\nz");
  EXPECT_EQ(read_file(node.undelivered_path()), missed);
}

INSTANTIATE_TEST_SUITE_P(Programs, RegistryChangedDuringARun,
                         the_program_and_the_coarse_times_program(), program_name);

}  // namespace
}  // namespace tolvar
