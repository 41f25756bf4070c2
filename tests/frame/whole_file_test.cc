/*
 * Checks reading a file whole and replacing its content, with lengths that do not depend on NUL
 * bytes. An empty file and a missing one must stay distinguishable, and only the missing one is
 * logged.
 */
#include "frame/whole_file.h"

#include <gtest/gtest.h>

#include "support/captured_stream.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::scoped_cwd;
using testing::write_file;

// The order of the members matters: in_node is built from node.root(), and being declared last it
// is destroyed before node. The tests can therefore use bare file names.
class WholeFile : public ::testing::Test {
 protected:
  node_dir node;
  scoped_cwd in_node{node.root()};
};

TEST_F(WholeFile, EmptyFileGivesAnEmptyTextNotNothing) {
  write_file("empty", "");
  auto text = read_whole_file("empty");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "");
  EXPECT_EQ(node.log(), "");
}

TEST_F(WholeFile, MissingFileIsLoggedAndEchoedAndGivesNothing) {
  testing::capture(testing::standard_stream::output);
  EXPECT_FALSE(read_whole_file("missing").has_value());
  const char* entry = "Tolvarix Error(LFF): Can not read file.\r\n";
  EXPECT_EQ(testing::captured(testing::standard_stream::output), entry);
  EXPECT_EQ(node.log(), entry);
}

TEST_F(WholeFile, ReadsEveryByteOfALongFileWithNulsInside) {
  std::string bytes(70000, 'a');
  bytes[3] = '\0';
  bytes[65535] = '\r';
  write_file("long", bytes);
  EXPECT_EQ(read_whole_file("long"), bytes);
}

TEST_F(WholeFile, WriteNewFileReplacesALongerFile) {
  write_file("work", "a much longer former content");
  // The explicit length is needed because a string built from the literal alone would end at the
  // NUL.
  EXPECT_TRUE(write_new_file("work", std::string("ab\0c", 4)));
  EXPECT_EQ(read_file("work"), std::string("ab\0c", 4));
  EXPECT_TRUE(write_new_file("created", "x"));
  EXPECT_FALSE(write_new_file(node.path("none/work"), "x"));
  EXPECT_EQ(read_file("created"), "x");
}

}  // namespace
}  // namespace tolvar
