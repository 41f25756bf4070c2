// The system clock on Windows.

#include <windows.h>
// After windows.h, whose types it uses.
#include <winternl.h>

#include <string>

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

// The moment the kernel counts its boot from, in its own ticks: a value it
// keeps, the same for every program of one boot. It moves when the clock is
// set, so a note of the same boot may then count as another boot's and be
// trusted only as far as its last flush; two boots never share it.
std::string system_boot_id(std::size_t at_most) {
  SYSTEM_TIMEOFDAY_INFORMATION times{};
  ULONG length = 0;
  if (::NtQuerySystemInformation(SystemTimeOfDayInformation, &times, sizeof times, &length) != 0 ||
      times.BootTime.QuadPart <= 0) {
    return {};
  }
  std::string boot = "boot-" + std::to_string(times.BootTime.QuadPart);
  return boot.size() <= at_most ? boot : std::string();
}

}  // namespace tolvar
