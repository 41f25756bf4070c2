#pragma once
// The clock seam: the start line shows the local time of day, every packet
// carries the time it was made and every journal line the moment it was
// written. Tests put a fixed clock in place with
// `scoped_clock`; the program itself always runs on the system clock.
// Beside it, the boot the clock's machine is in, as the system names it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvar {

struct time_of_day {
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60
};

class clock_source {
 public:
  virtual ~clock_source() = default;
  // Seconds since 1970-01-01 00:00:00 UTC, as a packet's `sent_time` holds it.
  virtual std::uint32_t now_utc_seconds() const = 0;
  virtual time_of_day local_time_of_day() const = 0;
  // Milliseconds since 1970-01-01 00:00:00 UTC, for the journal of events; a
  // clock that knows only seconds gives them at the start of their second.
  virtual std::uint64_t now_utc_milliseconds() const {
    return static_cast<std::uint64_t>(now_utc_seconds()) * 1000;
  }
};

// The clock in force: the system clock unless a `scoped_clock` is alive.
const clock_source& current_clock();

// The system's own clock (each system's source has one).
const clock_source& system_clock();

// What the system calls the machine's current boot, read no further than
// `at_most` bytes: it changes with every start of the machine, so that what
// a run noted in an earlier boot can be told apart. Empty when the system
// does not say (each system's source has its own).
std::string system_boot_id(std::size_t at_most);

// Puts `replacement` in force for its lifetime (tests only).
class scoped_clock {
 public:
  explicit scoped_clock(const clock_source& replacement);
  ~scoped_clock();
  scoped_clock(const scoped_clock&) = delete;
  scoped_clock& operator=(const scoped_clock&) = delete;

 private:
  const clock_source* previous_;
};

}  // namespace tolvar
