// The system clock on Windows.

#include <windows.h>

#include "frame/clock.h"

namespace tolvar {
namespace {

// 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t TICKS_TO_1970 = 116444736000000000ULL;
constexpr std::uint64_t TICKS_PER_MILLISECOND = 10000;

class system_clock_source : public clock_source {
 public:
  std::uint32_t now_utc_seconds() const override {
    return static_cast<std::uint32_t>(now_utc_milliseconds() / 1000);
  }
  time_of_day local_time_of_day() const override {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    return {local.wHour, local.wMinute, local.wSecond};
  }
  std::uint64_t now_utc_milliseconds() const override {
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return (ticks.QuadPart - TICKS_TO_1970) / TICKS_PER_MILLISECOND;
  }
};

const system_clock_source the_system_clock;

}  // namespace

const clock_source& system_clock() { return the_system_clock; }

// No boot is named here: every note counts as written in a boot that cannot
// be told, and is trusted only as far as its last flush.
std::string system_boot_id(std::size_t) { return {}; }

}  // namespace tolvar
