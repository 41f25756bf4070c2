#include "frame/append.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame/files.h"
#include "support/captured_stream.h"
#include "support/file_size_limit.h"
#include "support/node_dir.h"
#include "support/platform.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::scoped_cwd;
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
  TOLVAR_SKIP_ON_WINDOWS("it has no file-size limit to stop a write part way");
  node_dir node;
  std::string path = node.path("file");
  write_file(path, "0123456789");
  {
    scoped_file_size_limit limit(16);
    EXPECT_EQ(append_whole(path, "a whole entry that does not fit"), append_result::write_failed);
    EXPECT_EQ(append_whole(path, "fits"), append_result::appended);
  }
  EXPECT_EQ(read_file(path), "0123456789fits");
}

TEST(AppendWhole, TheNextAppendCutsBackAnEntryThatAKilledRunLeftTorn) {
  TOLVAR_SKIP_ON_WINDOWS("it has no file-size limit to stop a write part way");
  node_dir node;
  std::string path = node.path("file");
  std::string before(1000, 'b');
  write_file(path, before);
  std::string torn(20000, 't');
  ASSERT_TRUE(testing::append_and_die_part_way(path, torn, 8192));
  scoped_cwd in_node(node.root());
  ASSERT_EQ(read_file(path).size(), 8192u) << "the kill leaves the file on a page boundary";
  EXPECT_TRUE(holds_unfinished_note(path));

  testing::capture(testing::standard_stream::output);
  EXPECT_EQ(append_whole(path, "next", logged_append()), append_result::appended);
  std::string shown = testing::captured(testing::standard_stream::output);
  EXPECT_EQ(read_file(path), before + "next");
  EXPECT_FALSE(holds_unfinished_note(path));
  EXPECT_NE(shown.find("Tolvarix Error(CUT): Cut back an unfinished entry of 7192 of 20000 bytes"),
            std::string::npos)
      << shown;
}

// The frame knows nothing of what its callers append: an entry of any length
// is cut back when torn, and a note is read piece by piece.
TEST(AppendWhole, ATornEntryLongerThanAnyPacketIsCutBackToo) {
  TOLVAR_SKIP_ON_WINDOWS("it has no file-size limit to stop a write part way");
  node_dir node;
  std::string path = node.path("file");
  ASSERT_TRUE(testing::append_and_die_part_way(path, std::string(3 << 20, 'x'), 2 << 20));
  ASSERT_TRUE(holds_unfinished_note(path));
  EXPECT_EQ(append_whole(path, "next"), append_result::appended);
  EXPECT_EQ(read_file(path), "next");
}

TEST(AppendWhole, ANoteWhoseNumbersDisagreeStandsForNoEntry) {
  node_dir node;
  std::string path = node.path("file");
  write_file(path, std::string(8192, 'b'));
  // An entry of 8192 bytes at 0 spans one page boundary, so its note holds
  // one line; a note that claims another count was not written for it.
  const struct {
    const char* note;
    bool stands;
  } cases[] = {
      {"A0 8192 1\n4096 1\n", true},
      {"A0 8192 5\n4096 1\n", false},
      {"A1 18446744073709551615 1\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    write_file(append_note_path(path), c.note);
    EXPECT_EQ(holds_unfinished_note(path), c.stands);
    EXPECT_EQ(append_whole(path, ""), append_result::appended);
    EXPECT_EQ(read_file(path), std::string(8192, 'b')) << "no check matches: nothing is cut";
  }
}

TEST(AppendWhole, ATearAtAnyPageBoundaryOfALongEntryIsFoundByItsNote) {
  TOLVAR_SKIP_ON_WINDOWS("it has no file-size limit to stop a write part way");
  // Each page's prefix is checked on from the one before; varied bytes show
  // a check taken over the wrong bytes.
  std::string torn(20000, '\0');
  for (std::size_t i = 0; i < torn.size(); ++i) torn[i] = static_cast<char>('!' + i * 7 % 89);
  for (std::size_t kill_at : {4096u, 12288u, 16384u}) {
    node_dir node;
    std::string path = node.path("file");
    write_file(path, std::string(1000, 'b'));
    ASSERT_TRUE(testing::append_and_die_part_way(path, torn, kill_at));
    ASSERT_EQ(read_file(path).size(), kill_at);
    EXPECT_EQ(append_whole(path, "next"), append_result::appended);
    EXPECT_EQ(read_file(path), std::string(1000, 'b') + "next") << "killed at " << kill_at;
  }
}

// A tear as a kill leaves it, made from a real append: the entry went in
// whole and its note was cleared; the file is then cut inside the entry and
// the note's mark set back, as they stood while the write went on. On POSIX
// a write stops only between pages; on Windows, where a run can be ended
// from outside anywhere, a tail shorter than the noted entry is cut wherever
// it ends.
TEST(AppendWhole, ATornTailIsCutBackWhereverAWriteCanHaveStopped) {
  std::string entry(20000, '\0');
  for (std::size_t i = 0; i < entry.size(); ++i) entry[i] = static_cast<char>('!' + i * 7 % 89);
  const std::string before(1000, 'b');
  const struct {
    std::size_t torn_at;  // bytes of the entry that went in
    const char* where;
  } cases[] = {
      {4096 - 1000, "on the page boundary"},
      {2000, "within the entry's first page"},
      {9000, "between two page boundaries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    node_dir node;
    std::string path = node.path("file");
    write_file(path, before);
    ASSERT_EQ(append_whole(path, entry), append_result::appended);
    std::filesystem::resize_file(path, before.size() + c.torn_at);
    {
      std::fstream note(append_note_path(path), std::ios::in | std::ios::out | std::ios::binary);
      ASSERT_TRUE(note.put('A')) << "the note's mark, active again";
    }
    const bool can_tear_there = where_writes_tear() == torn_writes::anywhere ||
                                (before.size() + c.torn_at) % page_size() == 0;
    EXPECT_EQ(append_whole(path, "next"), append_result::appended);
    EXPECT_EQ(read_file(path),
              before + (can_tear_there ? "" : entry.substr(0, c.torn_at)) + "next");
  }
}

TEST(AppendWhole, ANoteThatDoesNotMatchTheFileIsClearedWithoutCuttingAnything) {
  TOLVAR_SKIP_ON_WINDOWS("it has no file-size limit to stop a write part way");
  node_dir node;
  std::string path = node.path("file");
  write_file(path, std::string(100, 'b'));
  // A run killed between leaving its note and writing: its entry never went
  // in, and other runs appended after it until the file reached a page
  // boundary inside the span the note names.
  ASSERT_TRUE(testing::append_and_die_part_way(path, std::string(5000, 't'), 100));
  ASSERT_TRUE(holds_unfinished_note(path));
  std::string others(4096 - 100, 'o');
  write_file(path, std::string(100, 'b') + others);
  EXPECT_EQ(append_whole(path, "next"), append_result::appended);
  EXPECT_EQ(read_file(path), std::string(100, 'b') + others + "next");
  EXPECT_FALSE(holds_unfinished_note(path));
}

TEST(AppendWhole, EntriesWithinOnePageLeaveNoNoteAndLongOnesClearTheirs) {
  node_dir node;
  std::string path = node.path("file");
  EXPECT_EQ(append_whole(path, std::string(100, 'a')), append_result::appended);
  // Where a write tears anywhere, a short entry has its note too.
  EXPECT_EQ(testing::file_exists(append_note_path(path)),
            where_writes_tear() == torn_writes::anywhere);
  EXPECT_EQ(append_whole(path, std::string(10000, 'b')), append_result::appended);
  EXPECT_EQ(read_file(path), std::string(100, 'a') + std::string(10000, 'b'));
  EXPECT_FALSE(holds_unfinished_note(path));
}

// The note file stays once made and is written in place: a shorter note
// after a longer one must not be read with the longer one's lines.
TEST(AppendWhole, ALaterShorterNoteIsReadWithoutTheLinesOfAnEarlierLongerOne) {
  TOLVAR_SKIP_ON_WINDOWS("it has no file-size limit to stop a write part way");
  node_dir node;
  std::string path = node.path("file");
  write_file(path, std::string(1000, 'b'));
  EXPECT_EQ(append_whole(path, std::string(30000, 'l')), append_result::appended);
  std::string before = read_file(path);
  ASSERT_TRUE(testing::append_and_die_part_way(path, std::string(5000, 't'), 32768));
  EXPECT_TRUE(holds_unfinished_note(path));
  EXPECT_EQ(append_whole(path, "next"), append_result::appended);
  EXPECT_EQ(read_file(path), before + "next");
}

TEST(AppendWhole, APlantedLinkAtTheNoteIsNeverWrittenThrough) {
  node_dir node;
  std::string path = node.path("file");
  std::string target = node.path("target");
  write_file(target, "keep me");
  std::error_code error;
  std::filesystem::create_symlink(target, append_note_path(path), error);
  if (error) TOLVAR_SKIP_ON_WINDOWS("this user may not make a symbolic link: " << error.message());
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(append_whole(path, std::string(10000, 'b')), append_result::appended);
  EXPECT_EQ(read_file(target), "keep me");
}

TEST(LockedFile, GivesWhereTheNextEntryBeginsAndCallsBackBeforeWriting) {
  node_dir node;
  std::string path = node.path("file");
  write_file(path, "abc");
  locked_file file(path);
  ASSERT_EQ(file.state(), append_result::appended);
  EXPECT_EQ(file.length(), 3u);
  std::uint64_t noted = 0;
  EXPECT_EQ(file.append("de",
                        [&](const append_point& at, std::string_view entry) {
                          noted = at.offset;
                          EXPECT_EQ(entry, "de");
                          EXPECT_EQ(at.path, path);
                          EXPECT_EQ(read_file(path), "abc") << "called before a byte is written";
                        }),
            append_result::appended);
  EXPECT_EQ(noted, 3u);
  EXPECT_EQ(file.append("f"), append_result::appended);
  EXPECT_EQ(read_file(path), "abcdef");
}

}  // namespace
}  // namespace tolvar
