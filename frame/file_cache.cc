#include "frame/file_cache.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <time.h>

#include <atomic>
#include <charconv>

namespace tolvar {
namespace {

// The file systems whose times are stamped from the kernel's clock (their
// statfs f_type), and that give fine change times since Linux 6.13.
constexpr std::uint32_t EXT_MAGIC = 0xEF53;  // ext2, ext3 and ext4 alike
constexpr std::uint32_t XFS_MAGIC = 0x58465342;
constexpr std::uint32_t BTRFS_MAGIC = 0x9123683E;
constexpr std::uint32_t TMPFS_MAGIC = 0x01021994;

constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;
// A write stamps the file's times before it copies the bytes: bytes read
// within this margin of the stamp may be part of that write.
constexpr std::int64_t WRITE_IN_FLIGHT_MARGIN_NS = 1000000;
// File systems that keep whole seconds keep some times to two (FAT).
constexpr std::int64_t WHOLE_SECONDS_GRANULARITY_NS = 2 * NANOSECONDS_PER_SECOND;

std::atomic<bool> coarse_forced{false};

file_time from_timespec(const timespec& time) {
  return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int64_t>(time.tv_nsec)};
}

file_stamp stamp_of(const struct stat& info) {
  file_stamp stamp;
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::int64_t>(info.st_size);
  stamp.modified = from_timespec(info.st_mtim);
  stamp.changed = from_timespec(info.st_ctim);
  return stamp;
}

// `time` less `nanoseconds`, normalised.
file_time earlier_by(file_time time, std::int64_t nanoseconds) {
  time.seconds -= nanoseconds / NANOSECONDS_PER_SECOND;
  time.nanoseconds -= nanoseconds % NANOSECONDS_PER_SECOND;
  if (time.nanoseconds < 0) {
    time.nanoseconds += NANOSECONDS_PER_SECOND;
    --time.seconds;
  }
  return time;
}

bool before(const file_time& a, const file_time& b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.nanoseconds < b.nanoseconds);
}

// The kernel's file times are stamped from its real-time clock, so the
// moment of a read is taken from the same clock, never from the program's
// clock seam (frame/clock.h), which tests set to a fixed time.
file_time real_time_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return from_timespec(now);
}

std::int64_t kernel_tick_ns() {
  static const std::int64_t tick = [] {
    timespec resolution{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) return std::int64_t{0};
    return static_cast<std::int64_t>(resolution.tv_sec) * NANOSECONDS_PER_SECOND +
           resolution.tv_nsec;
  }();
  return tick;
}

bool kernel_stamps_fine() {
  static const bool fine = [] {
    utsname name{};
    return ::uname(&name) == 0 && kernel_release_at_least(name.release, 6, 13);
  }();
  return fine;
}

}  // namespace

bool clean_after_read(const file_stamp& stamp, file_time read_at, std::int64_t granularity_ns) {
  const file_time limit = earlier_by(read_at, granularity_ns);
  return before(stamp.modified, limit) && before(stamp.changed, limit);
}

std::optional<std::int64_t> change_granularity_ns(const file_system_facts& facts) {
  const bool stamped_by_kernel = facts.type == EXT_MAGIC || facts.type == XFS_MAGIC ||
                                 facts.type == BTRFS_MAGIC || facts.type == TMPFS_MAGIC;
  // Without a tick the coarse clock's step is unknown, and so is the bound.
  if (!stamped_by_kernel || facts.kernel_tick_ns <= 0) return std::nullopt;
  const std::int64_t coarse = 2 * facts.kernel_tick_ns;
  if (!facts.times_have_nanoseconds) return WHOLE_SECONDS_GRANULARITY_NS + coarse;
  if (facts.kernel_stamps_fine && facts.looked_at_before_read && !facts.coarse_forced) {
    return WRITE_IN_FLIGHT_MARGIN_NS;
  }
  return coarse + WRITE_IN_FLIGHT_MARGIN_NS;
}

bool kernel_release_at_least(std::string_view release, int major, int minor) {
  int found_major = 0, found_minor = 0;
  const char* end = release.data() + release.size();
  auto [after_major, major_error] = std::from_chars(release.data(), end, found_major);
  if (major_error != std::errc() || after_major == end || *after_major != '.') return false;
  auto [after_minor, minor_error] = std::from_chars(after_major + 1, end, found_minor);
  if (minor_error != std::errc()) return false;
  return found_major > major || (found_major == major && found_minor >= minor);
}

bool file_cache::unchanged(const std::string& path) {
  looked_ = false;
  const file_time now = real_time_now();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    forget();
    return false;
  }
  looked_at_ = now;
  looked_ = true;
  looked_device_ = static_cast<std::uint64_t>(info.st_dev);
  looked_inode_ = static_cast<std::uint64_t>(info.st_ino);
  if (held_.valid() && trusted_ && path == path_ && stamp_of(info) == kept_) return true;
  forget();
  path_ = path;
  return false;
}

void file_cache::keep(unique_fd file) {
  // The bytes just read are the file's until a stamp that is not theirs:
  // the stamp is taken of the very file read, after its bytes.
  struct stat info;
  if (!looked_ || !file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    forget();
    return;
  }
  kept_ = stamp_of(info);
  if (device_known_ != kept_.device) {
    struct statfs system;
    device_type_ =
        ::fstatfs(file.get(), &system) == 0 ? static_cast<std::uint32_t>(system.f_type) : 0;
    device_known_ = kept_.device;
  }
  file_system_facts facts;
  facts.type = device_type_;
  facts.kernel_stamps_fine = kernel_stamps_fine();
  facts.times_have_nanoseconds = kept_.modified.nanoseconds != 0 || kept_.changed.nanoseconds != 0;
  facts.kernel_tick_ns = kernel_tick_ns();
  facts.coarse_forced = coarse_forced.load();
  facts.looked_at_before_read = kept_.device == looked_device_ && kept_.inode == looked_inode_;
  std::optional<std::int64_t> granularity = change_granularity_ns(facts);
  trusted_ = granularity && clean_after_read(kept_, looked_at_, *granularity);
  // Only a file that may be trusted is held: any other is read again anyway.
  held_ = trusted_ ? std::move(file) : unique_fd();
}

void file_cache::forget() {
  trusted_ = false;
  held_ = unique_fd();
}

scoped_coarse_file_times::scoped_coarse_file_times() : previous_(coarse_forced.exchange(true)) {}

scoped_coarse_file_times::~scoped_coarse_file_times() { coarse_forced.store(previous_); }

}  // namespace tolvar
