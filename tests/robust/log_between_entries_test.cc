// The log changed under a run between two of its entries: the host's
// rotation renames it, a person removes it, or another file takes its name
// (a copy of the very bytes it had, so that nothing but its identity tells).
// The run keeps the log open between entries; the next entry must still go
// to the file at the path, and nothing after the change to the file that
// left it. A packet's decoder, run between the entries of its packet, makes
// the change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/game_registry.h"
#include "support/node_dir.h"
#include "support/output.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

// An unknown game's packet (logged in full), the keyed packet whose decoder
// makes the change after its "Recieving" entry, and another unknown one.
constexpr const char* KEYED_ENTRY = "  Recieving Chess/Board...";

// `text` with every `from` made `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The log of a run of the inbound file whose decoder follows the commands
// `change` (support/test_codec.h) in the node's root, where {LOG} names the
// log.
void run_changing_the_log(const node_dir& node, const std::string& change) {
  node.write_registry(
      lay_out_registry_record("Chess", "Board", "11", node.games_dir() + "chess.in"));
  testing::place_test_program(node.path("GDE5.EXE"),
                              testing::codec(replaced(change, "{LOG}", node.log_path())));
  write_file(node.path("in.pkt"), test_packet().game_id("Go").text("before").bytes() +
                                      test_packet().encode_key(5).text("keyed").bytes() +
                                      test_packet().game_id("Go").text("after").bytes());
  ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
}

TEST(LogBetweenEntries, TheEntryAfterTheLogIsRenamedRemovedOrReplacedGoesToTheFileAtItsPath) {
  node_dir unchanged;
  run_changing_the_log(unchanged, "");
  const std::string whole = testing::log_after_start(unchanged);
  const std::size_t split = whole.find(KEYED_ENTRY) + std::string(KEYED_ENTRY).size();
  ASSERT_NE(whole.find(KEYED_ENTRY), std::string::npos) << whole;

  struct change_case {
    const char* what;
    const char* change;  // leaves the log as it was before at "{LOG}.old"
    bool copied;         // whether the file now at the path began as a copy of it
  };
  const std::vector<change_case> cases = {
      {"renamed", "rename {LOG} {LOG}.old", false},
      {"removed", "link {LOG} {LOG}.old\nremove {LOG}", false},
      {"replaced by a copy of the same size",
       "link {LOG} {LOG}.old\nadd-file {LOG}\nwrite {LOG}.new\nrename {LOG}.new {LOG}", true},
  };
  for (const change_case& one : cases) {
    SCOPED_TRACE(one.what);
    node_dir node;
    run_changing_the_log(node, one.change);
    // The entries name the node's own folders.
    const std::string before = replaced(whole.substr(0, split), unchanged.root(), node.root());
    const std::string after = replaced(whole.substr(split), unchanged.root(), node.root());
    const std::string old_log = read_file(node.log_path() + ".old");
    EXPECT_EQ(testing::log_after_start(old_log), before) << old_log;
    EXPECT_NE(testing::log_after_start(old_log), old_log) << "the start line is not in it";
    EXPECT_EQ(node.log(), (one.copied ? old_log : std::string()) + after);
  }
}

}  // namespace
}  // namespace tolvar
