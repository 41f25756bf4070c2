/*
 * Checks when a file's kept contents may be used again without reading it. The first tests cover
 * the parts with made-up values: comparing stamps, judging whether a stamp was old enough at the
 * read, and finding how coarse a file system's times are. The last ones run the cache on real
 * files, where a caller asks whether the path is unchanged, reads the file if not, and hands the
 * open file over to be kept.
 */
#include "frame/file_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/files.h"
#include "support/node_dir.h"
#include "support/platform.h"

namespace tolvar {
namespace {

using testing::let_files_age;
using testing::node_dir;
using testing::write_file;

// Nanoseconds in a millisecond.
constexpr std::int64_t MS = 1000000;

file_stamp some_stamp() {
  file_stamp stamp;
  stamp.device = 2049;
  stamp.inode = 1234;
  stamp.size = 5660;
  stamp.modified = {1797940000, 500000000};
  stamp.changed = {1797940000, 600000000};
  return stamp;
}

// Each case raises one field by one from the same base, so a comparison that left that field out
// would fail under its name.
TEST(FileStamp, EveryFieldTellsTwoFilesApart) {
  struct {
    const char* name;
    void (*change)(file_stamp&);
  } cases[] = {
      {"device", [](file_stamp& s) { ++s.device; }},
      {"inode", [](file_stamp& s) { ++s.inode; }},
      {"size", [](file_stamp& s) { ++s.size; }},
      {"modified second", [](file_stamp& s) { ++s.modified.seconds; }},
      {"modified nanosecond", [](file_stamp& s) { ++s.modified.nanoseconds; }},
      {"changed second", [](file_stamp& s) { ++s.changed.seconds; }},
      {"changed nanosecond", [](file_stamp& s) { ++s.changed.nanoseconds; }},
  };
  EXPECT_EQ(some_stamp(), some_stamp());
  for (const auto& c : cases) {
    file_stamp other = some_stamp();
    c.change(other);
    EXPECT_NE(other, some_stamp()) << c.name;
  }
}

TEST(CleanAfterRead, OnlyTimesOlderThanTheReadByMoreThanTheGranularityAreTrusted) {
  // The limit is the read time less the granularity, and both times must lie strictly before it.
  // With 9 ms it is 1797940001.191000000: a change at that moment is refused, one a nanosecond
  // earlier accepted. With 201 ms the subtraction borrows from the seconds and gives
  // 1797940000.999000000; with 2 s it gives 1797939999.200000000. With no granularity a time equal
  // to the read is still refused.
  const file_time read_at = {1797940001, 200000000};
  struct {
    const char* name;
    file_time modified;
    file_time changed;
    std::int64_t granularity_ns;
    bool clean;
  } cases[] = {
      {"both well before", {1797940000, 0}, {1797940000, 100}, 9 * MS, true},
      {"changed within the granularity", {1797940000, 0}, {1797940001, 195000000}, 9 * MS, false},
      {"modified within the granularity", {1797940001, 191000001}, {1797940000, 0}, 9 * MS, false},
      {"changed exactly one granularity before",
       {1797940000, 0},
       {1797940001, 191000000},
       9 * MS,
       false},
      {"changed a nanosecond more before", {1797940000, 0}, {1797940001, 190999999}, 9 * MS, true},
      {"the granularity reaches into the second before",
       {1797940000, 0},
       {1797940000, 999000000},
       201 * MS,
       false},
      {"older than a granularity of seconds",
       {1797939998, 0},
       {1797939999, 100000000},
       2 * 1000 * MS,
       true},
      {"within a granularity of seconds",
       {1797939998, 0},
       {1797939999, 300000000},
       2 * 1000 * MS,
       false},
      {"changed after the read", {1797940000, 0}, {1797940002, 0}, 0, false},
      {"modified in the future", {1897940000, 0}, {1797940000, 0}, 9 * MS, false},
      {"the very moment of the read, no granularity", {1797940000, 0}, read_at, 0, false},
  };
  for (const auto& c : cases) {
    file_stamp stamp = some_stamp();
    stamp.modified = c.modified;
    stamp.changed = c.changed;
    EXPECT_EQ(clean_after_read(stamp, read_at, c.granularity_ns), c.clean) << c.name;
  }
}

TEST(ChangeGranularity, IsKnownOnlyForFileSystemsThatStampFromTheKernelsClock) {
  const std::int64_t tick = 4 * MS;
  // These facts give the finest result. The copies below differ from them in one fact each, so a
  // changed result is due to that fact.
  file_system_facts ext4;
  ext4.type = 0xEF53;
  ext4.kernel_stamps_fine = true;
  ext4.times_have_nanoseconds = true;
  ext4.kernel_tick_ns = tick;
  ext4.looked_at_before_read = true;
  file_system_facts forced = ext4, old_kernel = ext4, whole_seconds = ext4, nfs = ext4,
                    no_tick = ext4, put_in_place = ext4;
  forced.coarse_forced = true;
  put_in_place.looked_at_before_read = false;
  old_kernel.kernel_stamps_fine = false;
  whole_seconds.times_have_nanoseconds = false;
  nfs.type = 0x6969;
  no_tick.kernel_tick_ns = 0;

  const std::optional<std::int64_t> fine = change_granularity_ns(ext4);
  ASSERT_TRUE(fine);
  EXPECT_GT(*fine, 0) << "a write stamps its times before it copies its bytes";
  // Forced coarse times, an older kernel and a file not looked at before the read all fall back to
  // one shared value, at least two ticks, here 8 ms.
  EXPECT_EQ(change_granularity_ns(forced), change_granularity_ns(old_kernel));
  EXPECT_EQ(change_granularity_ns(forced), change_granularity_ns(put_in_place));
  ASSERT_TRUE(change_granularity_ns(forced));
  EXPECT_GE(*change_granularity_ns(forced), 2 * tick);
  EXPECT_GT(*change_granularity_ns(forced), *fine);
  ASSERT_TRUE(change_granularity_ns(whole_seconds));
  EXPECT_GE(*change_granularity_ns(whole_seconds), 2 * 1000 * MS);
  // With no value there is no telling how old a time must be, so nullopt must stay distinct from a
  // granularity of zero.
  EXPECT_EQ(change_granularity_ns(nfs), std::nullopt);
  EXPECT_EQ(change_granularity_ns(no_tick), std::nullopt);
  for (std::uint32_t type : {0x58465342u, 0x9123683Eu, 0x01021994u}) {
    file_system_facts other = ext4;
    other.type = type;
    EXPECT_EQ(change_granularity_ns(other), fine) << std::hex << type;
  }
}

TEST(KernelRelease, IsComparedByItsMajorAndMinorNumber) {
  // The parts are compared as numbers, not as text: 6.1 is below 6.13, and 10.2 is above it
  // although "1" sorts before "6". A missing or unreadable part makes the answer false.
  struct {
    const char* release;
    bool at_least_6_13;
  } cases[] = {
      {"6.13.0", true},  {"6.18.44-fc-v5701", true},
      {"7.0", true},     {"6.12.9-amd64", false},
      {"5.19.0", false}, {"6.1", false},
      {"6", false},      {"", false},
      {"x.13", false},   {"6.x", false},
      {"10.2.1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kernel_release_at_least(c.release, 6, 13), c.at_least_6_13) << c.release;
  }
}

// A cache of the file at `path`, after a read that kept it.
void read_and_keep(file_cache& cache, const std::string& path) {
  // Follows the order of a real reader: ask first, then open and keep. It also demands that the
  // cache holds nothing usable for this path yet.
  EXPECT_FALSE(cache.unchanged(path));
  cache.keep(open_file(path, open_flags::read_only));
}

TEST(FileCache, KeepsAFileUntilItsPathShowsAnotherStamp) {
  TOLVAR_SKIP_ON_WINDOWS("no file is kept there: its file systems' granularity is not known");
  node_dir node;
  const std::string path = node.path("kept"), other = node.path("other");
  write_file(path, "12345");
  write_file(other, "abcde");
  // A file written just before the read could change again within the same time step, so it would
  // not be kept until it has aged.
  let_files_age();
  file_cache cache;
  read_and_keep(cache, path);
  EXPECT_TRUE(cache.unchanged(path));
  EXPECT_TRUE(cache.unchanged(path));
  EXPECT_FALSE(cache.unchanged(other)) << "another path";
  // The helper expects a miss, so asking for the other path above must have dropped what was kept
  // for this one.
  read_and_keep(cache, path);
  EXPECT_TRUE(cache.unchanged(path));

  // Rewritten in place, the same size, its old times set back.
  const std::filesystem::file_time_type before = std::filesystem::last_write_time(path);
  write_file(path, "54321");
  // Size and modification time are now as before, which leaves the change time to give the rewrite
  // away; setting the times back cannot restore that one.
  std::filesystem::last_write_time(path, before);
  EXPECT_FALSE(cache.unchanged(path));

  // Replaced by another file.
  let_files_age();
  read_and_keep(cache, path);
  ASSERT_TRUE(cache.unchanged(path));
  // The new file is just as long and has aged as well, but it brings its own inode to the path.
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  EXPECT_FALSE(cache.unchanged(path));

  // Gone; a failed read forgets what was kept.
  let_files_age();
  read_and_keep(cache, path);
  ASSERT_TRUE(cache.unchanged(path));
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_FALSE(cache.unchanged(path));
  cache.forget();
  write_file(path, "abcde");
  // The new file is old enough to be kept, so the miss below comes from the cache having been
  // emptied and not from the file's age.
  let_files_age();
  EXPECT_FALSE(cache.unchanged(path));
}

TEST(FileCache, KeepsNothingButRegularFiles) {
  node_dir node;
  const std::string fifo = node.path("fifo");
  const bool with_fifo = !testing::skipped_on_windows("a FIFO", "it has no FIFOs");
  if (with_fifo) {
    ASSERT_TRUE(testing::make_fifo(fifo));
  }
  let_files_age();
  file_cache cache;
  if (with_fifo) {
    EXPECT_FALSE(cache.unchanged(fifo));
    // Opened without blocking, because a plain open for reading would wait until some writer
    // opened the FIFO.
    cache.keep(open_file(fifo, open_flags::read_only | open_flags::nonblocking));
    EXPECT_FALSE(cache.unchanged(fifo));
  }
  EXPECT_FALSE(cache.unchanged(node.root()));
  // A folder can be opened for reading like a file, so the refusal has to come from the cache
  // itself.
  cache.keep(open_file(node.root(), open_flags::read_only));
  EXPECT_FALSE(cache.unchanged(node.root()));
}

}  // namespace
}  // namespace tolvar
