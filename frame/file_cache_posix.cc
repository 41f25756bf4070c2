// The stamps of files on POSIX systems: stat's times to the nanosecond, the
// file system's type from statfs, and the kernel's clock and release.
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <time.h>

#include "frame/file_cache.h"

namespace tolvar {
namespace {

constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;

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
  facts.coarse_forced = coarse_file_times_forced();
  facts.looked_at_before_read = kept_.device == looked_device_ && kept_.inode == looked_inode_;
  std::optional<std::int64_t> granularity = change_granularity_ns(facts);
  trusted_ = granularity && clean_after_read(kept_, looked_at_, *granularity);
  // Only a file that may be trusted is held: any other is read again anyway.
  held_ = trusted_ ? std::move(file) : unique_fd();
}

}  // namespace tolvar
