// A hand-edited systems list whose last line lacks its line end: appending a
// node must start a line of its own, or the new number runs into the last one
// and both nodes are lost. (Found by fuzz_tables; seed unended-last-line.)

#include <gtest/gtest.h>

#include "games/systems_list.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::scoped_cwd;
using testing::write_file;

TEST(SystemsListAppend, NewNodeNeverRunsIntoAnUnendedLastLine) {
  struct case_row {
    const char* before;
    const char* after;
    std::vector<std::uint16_t> nodes;
  };
  const case_row cases[] = {
      {"5\r\n7", "5\r\n7\r\n12\r\n", {5, 7, 12}},
      {"*", "*\r\n12\r\n", {0, 12}},
      // Line ends the reader takes are left as they are; a lone CR at the
      // end gets its LF, so that readers that take CR as the start of CR LF
      // do not read the new node as part of a line end.
      {"5\r\n", "5\r\n12\r\n", {5, 12}},
      {"5\n", "5\n12\r\n", {5, 12}},
      {"3\r\n7\r", "3\r\n7\r\n12\r\n", {3, 7, 12}},
      {"", "12\r\n", {12}},
  };
  for (const case_row& row : cases) {
    SCOPED_TRACE(row.before);
    node_dir node;
    scoped_cwd in_node(node.root());
    write_file(node.net_dir() + "GBOARD.NET", row.before);
    add_to_systems_list(12, "BOARD", node.net_dir());
    EXPECT_EQ(read_file(node.net_dir() + "GBOARD.NET"), row.after);
    std::uint16_t count = 0;
    EXPECT_EQ(load_systems_list(node.net_dir(), "BOARD", count), row.nodes);
  }
}

}  // namespace
}  // namespace tolvar
