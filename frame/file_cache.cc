#include "frame/file_cache.h"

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

void file_cache::forget() {
  trusted_ = false;
  held_ = unique_fd();
}

bool coarse_file_times_forced() { return coarse_forced.load(); }

scoped_coarse_file_times::scoped_coarse_file_times() : previous_(coarse_forced.exchange(true)) {}

scoped_coarse_file_times::~scoped_coarse_file_times() { coarse_forced.store(previous_); }

}  // namespace tolvar
