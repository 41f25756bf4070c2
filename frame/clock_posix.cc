// The system clock on POSIX.

#include <time.h>

#include <ctime>

#include "frame/clock.h"
#include "frame/files.h"

namespace tolvar {
namespace {

class system_clock_source : public clock_source {
 public:
  std::uint32_t now_utc_seconds() const override {
    return static_cast<std::uint32_t>(std::time(nullptr));
  }
  time_of_day local_time_of_day() const override {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // A time that cannot be broken down gives 00:00:00, the defaults of the struct.
    if (localtime_r(&now, &local) == nullptr) return {};
    return {local.tm_hour, local.tm_min, local.tm_sec};
  }
  std::uint64_t now_utc_milliseconds() const override {
    timespec now{};
    // If the finer clock fails, whole seconds serve instead, so the value ends in 000.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return std::uint64_t{now_utc_seconds()} * 1000;
    // Widened before the arithmetic, so the product has 64 bits; the division cuts off and does
    // not round: 12 s and 345678901 ns give 12000 + 345 = 12345.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  }
};

// Has no state of its own, so one const object serves every caller.
const system_clock_source the_system_clock;

}  // namespace

const clock_source& system_clock() { return the_system_clock; }

std::string system_boot_id(std::size_t at_most) {
  // Linux names each boot afresh; a system without the file has no name.
  unique_fd file = open_file("/proc/sys/kernel/random/boot_id", open_flags::read_only);
  if (!file.valid()) return {};
  return read_up_to(file.get(), at_most);
}

}  // namespace tolvar
