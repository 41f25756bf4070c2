/*
 * Checks appending to files on disk: a whole entry goes in or the file keeps its former length,
 * and a line starts on a line of its own. The results tell a failed open from a failed write.
 */
#include "frame/posix_file.h"

#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::scoped_file_size_limit;
using testing::write_file;

TEST(AppendWhole, AppendsAfterWhatTheFileHeldAndCreatesAMissingFile) {
  node_dir node;
  std::string path = node.path("file");
  EXPECT_EQ(append_whole(path, "one"), append_result::appended);
  EXPECT_EQ(append_whole(path, "two"), append_result::appended);
  EXPECT_EQ(read_file(path), "onetwo");
}

TEST(AppendWhole, MissingDirectoryIsAnOpenFailureAndCreatesNothing) {
  node_dir node;
  EXPECT_EQ(append_whole(node.path("none/file"), "x"), append_result::open_failed);
  EXPECT_FALSE(testing::file_exists(node.path("none")));
}

TEST(AppendWhole, WriteThatFailsPartWayIsCutBackToTheFormerLength) {
  node_dir node;
  std::string path = node.path("file");
  write_file(path, "0123456789");
  {
    // With 10 bytes held and a limit of 16, only 6 of the entry's 31 bytes fit. Were those 6 left
    // behind, the file would be full and the next 4 bytes would fail too; cut back to 10, it takes
    // them and ends at 14.
    scoped_file_size_limit limit(16);
    EXPECT_EQ(append_whole(path, "a whole entry that does not fit"), append_result::write_failed);
    EXPECT_EQ(append_whole(path, "fits"), append_result::appended);
  }
  EXPECT_EQ(read_file(path), "0123456789fits");
}

// Either a carriage return or a line feed counts as the end of a line; only after "3" is a line
// break put in first. A missing file is treated like an empty one.
TEST(AppendLine, StartsTheLineAfreshOnlyAfterAnUnendedLastLine) {
  struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "5\r\n"},       {"3\r\n", "3\r\n5\r\n"}, {"3", "3\r\n5\r\n"},
      {"3\n", "3\n5\r\n"}, {"3\r", "3\r5\r\n"},
  };
  node_dir node;
  std::string path = node.path("list");
  for (const auto& c : cases) {
    write_file(path, c.before);
    EXPECT_EQ(append_line(path, "5\r\n"), append_result::appended);
    EXPECT_EQ(read_file(path), c.after) << "before: \"" << c.before << "\"";
  }
  std::remove(path.c_str());
  EXPECT_EQ(append_line(path, "5\r\n"), append_result::appended);
  EXPECT_EQ(read_file(path), "5\r\n");
}

}  // namespace
}  // namespace tolvar
