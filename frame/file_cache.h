#pragma once
// Files read again only when they change. A run looks at CONFIG.DAT for
// every log entry and lookup, at Games.xtr for every game it delivers to and
// at NETWORKS.DAT for every join request; reading each anew costs an open, a
// read and a close, a stat of its path one call. So the bytes a caller took
// from such a file are used again while the file provably holds them still:
//
//   1. Stamp. A stat of the path must show the same file as the one read:
//      device, inode, size, modification and change time, each time to the
//      nanosecond. A file replaced, rewritten, cut or touched has another
//      stamp: its change time moves with every write, rename and utimensat,
//      and no program can set it back.
//   2. Racily clean. A file system stamps its times with a granularity: two
//      writes within one step of it may leave the same times. So a file
//      whose modification or change time is not older than the moment it was
//      read by more than that granularity is never trusted from the cache:
//      it is read again at every look, until a read comes late enough
//      (as git treats a racily clean index entry). The stamp taken with the
//      bytes is taken after they were read, so a write that was going on
//      meanwhile shows in it, and the moment of the read before they were.
//   3. Granularity. Known only for file systems that stamp from the kernel's
//      clock: ext2/3/4, xfs, btrfs and tmpfs. Their times are stamped from
//      the coarse clock, one kernel tick behind at most (twice the tick is
//      taken). Since Linux 6.13 those four give a change time from the fine
//      clock to the first change after a stat looked at it, so that change
//      cannot hide in the tick: there only a margin for a write whose times
//      are stamped before its bytes are copied is taken. That holds for the
//      inode that was looked at, and only when the file read is the one the
//      look before the read found; the file read is held open while its
//      bytes are kept, so that its inode can neither leave memory (and
//      forget that it was looked at) nor be freed and its number given to a
//      new file.
//      Times without a nanosecond part come from a file system that keeps
//      whole seconds (or two, as FAT does): two seconds and the tick are
//      taken. Any other file system (a network's among them, whose times
//      come from another machine's clock and whose stat may answer from a
//      cache) is read at every look, as before; so is every file on
//      Windows, whose file systems' granularity is not known here.
//   4. Failures are never kept: a file that could not be opened or read is
//      tried again at the next look, which reports it as the first did.
//
// Every byte a run writes stays what it was: a cached look gives the bytes a
// read would have given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/files.h"

namespace tolvar {

struct file_time {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;  // 0 to 999999999
  bool operator==(const file_time& other) const {
    return seconds == other.seconds && nanoseconds == other.nanoseconds;
  }
};

// What a stat of a file tells apart: which file it is, and its size and
// times.
struct file_stamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  file_time modified;
  file_time changed;
  bool operator==(const file_stamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
  }
  bool operator!=(const file_stamp& other) const { return !(*this == other); }
};

// Whether bytes read at `read_at` from a file that then had `stamp` may be
// trusted at a later look that finds the same stamp: both of its times lie
// more than `granularity_ns` nanoseconds before the read. A time after the
// read (a clock set back, a time set ahead) is not older: never trusted.
bool clean_after_read(const file_stamp& stamp, file_time read_at, std::int64_t granularity_ns);

// What is known of the file system a file lies on, for its granularity.
struct file_system_facts {
  std::uint32_t type = 0;               // statfs's f_type (a 32-bit magic number)
  bool kernel_stamps_fine = false;      // Linux 6.13 or later
  bool times_have_nanoseconds = false;  // either time of the file has a nanosecond part
  std::int64_t kernel_tick_ns = 0;      // the coarse clock's resolution
  bool coarse_forced = false;           // scoped_coarse_file_times in force
  // The file read is the one that a stat looked at before its bytes were
  // read: only to such a file does the kernel give a fine change time at
  // its next change (a file put in place meanwhile was not looked at).
  bool looked_at_before_read = false;
};

// How many nanoseconds a change may hide within on that file system (rule 3
// above), or nothing where no bound is known and the file is read at every
// look.
std::optional<std::int64_t> change_granularity_ns(const file_system_facts& facts);

// Whether a kernel release ("6.18.44-fc-v5701") is `major`.`minor` or later;
// false when it cannot be read.
bool kernel_release_at_least(std::string_view release, int major, int minor);

// What a caller knows of the file whose bytes it keeps. Use:
//
//   if (!cache.unchanged(path)) {
//     unique_fd fd = open the path; read it;
//     on success cache.keep(std::move(fd)), otherwise cache.forget();
//   }
//   ... use the bytes kept (read now or before) ...
//
class file_cache {
 public:
  // Looks at `path` (one stat): true when it names the file that `keep` last
  // took, with the same stamp, and that was not racily clean then; false
  // when nothing is kept, the path is another, or it cannot be looked at,
  // and then nothing is kept any more. Notes the moment of the look for a
  // `keep` after it.
  bool unchanged(const std::string& path);

  // The caller has just read, through `file`, the file at the path of the
  // last `unchanged`: its bytes are kept from now on. The file is held open
  // while they may be trusted. A file whose stamp cannot be had, or that is no
  // regular file, is kept as one to read again at the next look.
  void keep(unique_fd file);

  // Nothing is kept: the next look reads the file again.
  void forget();

 private:
  std::string path_;
  file_time looked_at_;
  bool looked_ = false;
  // Which file the last look found at the path.
  std::uint64_t looked_device_ = 0;
  std::uint64_t looked_inode_ = 0;
  file_stamp kept_;
  bool trusted_ = false;
  unique_fd held_;
  // The device last asked about, and the type of its file system (0 when
  // statfs could not tell).
  std::optional<std::uint64_t> device_known_;
  std::uint32_t device_type_ = 0;
};

// Whether a scoped_coarse_file_times is alive.
bool coarse_file_times_forced();

// Forces the coarse rule for its lifetime: the change times of the fine
// clock are not relied on (tests only, through coarse_times_tolvar: this
// kernel gives them, and the rule without them must hold as well).
class scoped_coarse_file_times {
 public:
  scoped_coarse_file_times();
  ~scoped_coarse_file_times();
  scoped_coarse_file_times(const scoped_coarse_file_times&) = delete;
  scoped_coarse_file_times& operator=(const scoped_coarse_file_times&) = delete;

 private:
  bool previous_;
};

}  // namespace tolvar
