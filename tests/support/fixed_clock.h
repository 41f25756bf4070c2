#pragma once

#include "frame/clock.h"

namespace tolvar::testing {

class fixed_clock : public clock_source {
 public:
  fixed_clock(std::uint32_t utc_seconds, time_of_day local) : utc_(utc_seconds), local_(local) {}
  std::uint32_t now_utc_seconds() const override { return utc_; }
  time_of_day local_time_of_day() const override { return local_; }

 private:
  std::uint32_t utc_;
  time_of_day local_;
};

}  // namespace tolvar::testing
