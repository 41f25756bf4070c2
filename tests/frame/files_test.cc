/*
 * Exercises the thin layer over the system's file calls on real files in a temporary directory:
 * opening, reading, writing, locking, linking, renaming and listing. The calls report failure
 * through their return value, and the tests read errno right after it for the reason. Files are
 * opened through an owning descriptor, which closes them when it goes out of scope.
 */
#include "frame/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::write_file;

unique_fd open_appending(const std::string& path) {
  return open_file(path, open_flags::write_only | open_flags::append | open_flags::create);
}

TEST(Files, AppendsThroughTwoDescriptorsEachLandWholeAtTheEnd) {
  node_dir node;
  std::string path = node.path("file");
  // The first open creates the empty file and the second finds it there, so both start at position
  // 0.
  unique_fd first = open_appending(path), second = open_appending(path);
  ASSERT_TRUE(first.valid() && second.valid());
  EXPECT_TRUE(write_in_full(first.get(), "1"));
  // This descriptor has written nothing yet, but in append mode its bytes go after the "1" and do
  // not overwrite it.
  EXPECT_TRUE(write_in_full(second.get(), "22"));
  EXPECT_TRUE(write_in_full(first.get(), "333"));
  EXPECT_EQ(read_file(path), "122333");
  EXPECT_EQ(position_of(first.get()), 6u) << "an append leaves the position at the end";
  // Cutting through one descriptor shows in the length seen through the other, since both refer to
  // the same file.
  EXPECT_TRUE(truncate_to(second.get(), 3));
  EXPECT_EQ(file_length(first.get()), 3u);
}

TEST(Files, ReadingAtAnOffsetLeavesThePositionWhereItWas) {
  node_dir node;
  std::string path = node.path("file");
  // The bytes include line ends and \x1a, which a text mode could change or take as the end. By
  // offset: "ab" at 0, CR LF at 2, "cd" at 4, LF at 6 and \x1a at 7.
  write_file(path, std::string("ab\r\ncd\n\x1a", 8));
  unique_fd file = open_file(path, open_flags::read_only);
  EXPECT_EQ(read_up_to(file.get(), 2), "ab");
  EXPECT_EQ(read_at(file.get(), 4, 2), "cd");
  // Continues at offset 2, where the first read stopped, although the read between them was at 4.
  // Asking for more than is left gives the 6 bytes that remain.
  EXPECT_EQ(read_up_to(file.get(), 100), std::string("\r\ncd\n\x1a", 6)) << "bytes as they are";
  EXPECT_TRUE(seek_to(file.get(), 1));
  // Moves on from 1 to 3, the LF of the first line end.
  EXPECT_TRUE(seek_by(file.get(), 2));
  EXPECT_EQ(read_up_to(file.get(), 1), "\n");
  char last = 0;
  EXPECT_EQ(read_once_at(file.get(), 7, &last, 1), 1u);
  EXPECT_EQ(last, '\x1a');
  // Reading at the end is a success with zero bytes, so it can be told from a failure.
  EXPECT_EQ(read_once_at(file.get(), 8, &last, 1), 0u) << "the end";
}

// The lock is our programs' token: a second descriptor, even in this
// program, does not get it, and every byte stays readable under it.
TEST(Files, TheLockIsHeldAgainstEveryOtherDescriptorAndLeavesTheDataReadable) {
  node_dir node;
  std::string path = node.path("file");
  write_file(path, "data");
  unique_fd holder = open_file(path, open_flags::read_write);
  unique_fd other = open_file(path, open_flags::read_write);
  EXPECT_EQ(try_lock(holder.get()), lock_attempt::locked);
  EXPECT_EQ(try_lock(holder.get()), lock_attempt::locked) << "again through the same one";
  EXPECT_EQ(try_lock(other.get()), lock_attempt::held);
  unique_fd reader = open_file(path, open_flags::read_only);
  EXPECT_EQ(read_up_to(reader.get(), 10), "data");
  // Closing the descriptor is the only release here; there is no separate unlock.
  holder.close();
  EXPECT_EQ(try_lock(other.get()), lock_attempt::locked) << "the lock goes with its descriptor";
}

TEST(Files, IdentityNamesOneFileWhateverNameReachesIt) {
  node_dir node;
  std::string path = node.path("file"), second = node.path("second");
  write_file(path, "12345");
  ASSERT_TRUE(link_new_name(path, second));
  EXPECT_FALSE(link_new_name(path, second));
  EXPECT_EQ(errno, EEXIST) << "a name that is taken is never replaced";
  unique_fd file = open_file(path, open_flags::read_only);
  // One identity comes from the open descriptor and the other from the second name, so equal
  // device and inode numbers show that both routes reach one file.
  std::optional<file_identity> held = identity_of(file.get()), named = identity_at(second);
  ASSERT_TRUE(held && named);
  EXPECT_EQ(held->device, named->device);
  EXPECT_EQ(held->inode, named->inode);
  EXPECT_EQ(held->length, 5u);
  EXPECT_EQ(held->kind, file_kind::regular);
  // The original name and the added link each count.
  EXPECT_EQ(held->links, 2u);
  std::optional<file_identity> folder = identity_at(node.root());
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->kind, file_kind::directory);
  EXPECT_FALSE(identity_at(node.path("none")));
  EXPECT_EQ(errno, ENOENT);
}

TEST(Files, OpeningTellsWhyItCannotAsPosixErrorNumbers) {
  node_dir node;
  std::string path = node.path("file");
  write_file(path, "x");
  const struct {
    const char* what;
    std::string path;
    open_flags flags;
    int error;
  } cases[] = {
      {"a missing file", node.path("none"), open_flags::read_only, ENOENT},
      {"a missing folder", node.path("none/file"), open_flags::write_only | open_flags::create,
       ENOENT},
      {"a new file where one stands", path,
       open_flags::write_only | open_flags::create | open_flags::exclusive, EEXIST},
      {"a file as a folder", path, open_flags::read_only | open_flags::directory, ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that a number left by an earlier case cannot pass for this one's.
    errno = 0;
    // The temporary is destroyed before errno is read, so destroying an empty descriptor must
    // leave errno alone.
    EXPECT_FALSE(open_file(c.path, c.flags).valid());
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_TRUE(open_file(node.root(), open_flags::read_only | open_flags::directory).valid());
}

TEST(Files, ARenameReplacesAndARemovalTakesTheName) {
  node_dir node;
  std::string path = node.path("file"), fresh = node.path("file.new");
  write_file(path, "old");
  write_file(fresh, "new");
  EXPECT_TRUE(rename_replacing(fresh, path));
  EXPECT_EQ(read_file(path), "new");
  // The file moved to the other name, so the old one no longer finds anything.
  EXPECT_FALSE(identity_at(fresh));
  EXPECT_TRUE(remove_file(path));
  EXPECT_FALSE(identity_at(path));
  EXPECT_FALSE(remove_file(path));
  EXPECT_EQ(errno, ENOENT);
}

TEST(Files, AFolderIsMadeAndListedWithoutItsDotEntries) {
  node_dir node;
  std::string folder = node.path("made");
  ASSERT_TRUE(make_folder(folder));
  EXPECT_FALSE(make_folder(folder));
  EXPECT_EQ(errno, EEXIST);
  write_file(folder + "/B.NET", "");
  write_file(folder + "/a.txt", "");
  std::vector<std::string> names;
  EXPECT_TRUE(for_each_in_folder(folder, [&](std::string_view name) {
    names.emplace_back(name);
    return true;
  }));
  // The system lists entries in no fixed order. Sorting by bytes puts upper case before lower,
  // hence "B.NET" first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.NET", "a.txt"}));
  int seen = 0;
  // The callback returns false on its first call, since 1 < 1 does not hold. Stopping early in
  // this way still counts as success, unlike a folder that cannot be opened.
  EXPECT_TRUE(for_each_in_folder(folder, [&](std::string_view) { return ++seen < 1; }));
  EXPECT_EQ(seen, 1) << "the listing stops when told";
  EXPECT_FALSE(for_each_in_folder(node.path("none"), [](std::string_view) { return true; }));
  EXPECT_TRUE(flush_folder(folder));
  unique_fd file = open_file(folder + "/a.txt", open_flags::read_only);
  EXPECT_TRUE(flush_file(file.get())) << "a file opened for reading is flushed too";
  EXPECT_TRUE(flush_file_data(file.get()));
}

}  // namespace
}  // namespace tolvar
