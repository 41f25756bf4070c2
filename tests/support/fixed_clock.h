#pragma once

#include "frame/clock.h"

namespace tolvar::testing {

class fixed_clock : public clock_source {
 public:
  // `millisecond` is the moment within the second, for the journal's times.
  fixed_clock(std::uint32_t utc_seconds, time_of_day local, unsigned millisecond = 0)
      : utc_(utc_seconds), local_(local), millisecond_(millisecond) {}
  std::uint32_t now_utc_seconds() const override { return utc_; }
  time_of_day local_time_of_day() const override { return local_; }
  std::uint64_t now_utc_milliseconds() const override {
    return std::uint64_t{utc_} * 1000 + millisecond_;
  }

 private:
  std::uint32_t utc_;
  time_of_day local_;
  unsigned millisecond_;
};

}  // namespace tolvar::testing
