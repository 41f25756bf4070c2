/*
 * Checks how a path is split into root, folder and file name, and how folder paths are completed
 * and joined. The rules depend on the system, so there is one test for each and the one that does
 * not apply is skipped. Both feed the same table check, then try the joining functions by
 * themselves.
 */
#include "frame/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform.h"

namespace tolvar {
namespace {

// One path with the parts it must split into; root is the number of leading characters that form
// the root, 0 for a relative path.
struct path_case {
  const char* path;
  std::size_t root;
  const char* folder;     // folder_of
  const char* file_name;  // file_name_of
};

void expect_cases(const std::vector<path_case>& cases) {
  for (const path_case& c : cases) {
    EXPECT_EQ(root_length(c.path), c.root) << c.path;
    EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(file_name_of(c.path), c.file_name) << c.path;
  }
}

TEST(Paths, OnPosixOnlySlashSeparatesAndABackslashIsPartOfAName) {
  TOLVAR_SKIP_ON_WINDOWS("the POSIX rule; Windows separates by '\\' too");
  expect_cases({
      {"P1.NET", 0, ".", "P1.NET"},
      {"/P1.NET", 1, "/", "P1.NET"},
      {"/srv/node1/P1.NET", 1, "/srv/node1", "P1.NET"},
      {"node1/P1.NET", 0, "node1", "P1.NET"},
      {"C:\\HOST\\P1.NET", 0, ".", "C:\\HOST\\P1.NET"},
      {"dir\\x/P1.NET", 0, "dir\\x", "P1.NET"},
  });
  // A backslash does not end a folder here, so "C:\HOST\" still gets a slash. The empty path stays
  // empty, as a lone slash would turn it into the root.
  EXPECT_EQ(as_folder("/srv/node1"), "/srv/node1/");
  EXPECT_EQ(as_folder("C:\\HOST\\"), "C:\\HOST\\/");
  EXPECT_EQ(as_folder(""), "");
  EXPECT_FALSE(ends_in_separator("HOST\\"));
  EXPECT_EQ(path_from_folder("/srv/node1/", "data/"), "/srv/node1/data/");
  EXPECT_EQ(path_from_folder("/srv/node1/", "/srv/data/"), "/srv/data/");
  EXPECT_EQ(path_from_folder("/srv/node1/", "C:\\DATA\\"), "/srv/node1/C:\\DATA\\");
  EXPECT_EQ(path_from_folder("", "data/"), "data/");
}

// The root of a share runs through the separator after the share name: 2 + 6 + 1 + 5 + 1 = 15
// characters for server and share. A drive without a separator has a root of 2.
TEST(Paths, OnWindowsBothSeparateAndADriveOrALeadingSeparatorRootsAPath) {
  if (!testing::ON_WINDOWS) GTEST_SKIP() << "the Windows rule, not this system's";
  expect_cases({
      {"P1.NET", 0, ".", "P1.NET"},
      {"C:\\HOST\\P1.NET", 3, "C:\\HOST", "P1.NET"},
      {"C:/HOST/P1.NET", 3, "C:/HOST", "P1.NET"},
      {"c:\\P1.NET", 3, "c:\\", "P1.NET"},
      {"C:P1.NET", 2, "C:", "P1.NET"},
      {"\\HOST\\P1.NET", 1, "\\HOST", "P1.NET"},
      {"\\\\server\\share\\P1.NET", 15, "\\\\server\\share\\", "P1.NET"},
      {"\\\\server\\share\\NET1\\P1.NET", 15, "\\\\server\\share\\NET1", "P1.NET"},
      {"NET1/x\\P1.NET", 0, "NET1/x", "P1.NET"},
  });
  EXPECT_EQ(as_folder("C:\\HOST"), "C:\\HOST\\");
  EXPECT_EQ(as_folder("C:/HOST/"), "C:/HOST/");
  EXPECT_EQ(as_folder("C:/HOST/NET1"), "C:/HOST/NET1/") << "the separator the path holds";
  EXPECT_EQ(as_folder("C:\\HOST/NET1"), "C:\\HOST/NET1/");
  EXPECT_EQ(as_folder("HOST"), "HOST\\");
  EXPECT_TRUE(ends_in_separator("HOST\\"));
  EXPECT_EQ(path_from_folder("C:\\NODE\\", "DATA\\"), "C:\\NODE\\DATA\\");
  EXPECT_EQ(path_from_folder("C:\\NODE\\", "D:DATA\\"), "D:DATA\\") << "a drive roots it";
  EXPECT_EQ(path_from_folder("C:\\NODE\\", "\\DATA\\"), "\\DATA\\");
}

}  // namespace
}  // namespace tolvar
