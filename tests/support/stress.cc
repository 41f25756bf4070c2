/*
 * Lets TOLVAR_STRESS_ROUNDS override a suite's round count; zero, negative or non-numeric values
 * give one round.
 */
#include "support/stress.h"

#include <algorithm>
#include <cstdlib>

namespace tolvar::testing {

int stress_rounds(int suite_default) {
  const char* rounds = std::getenv("TOLVAR_STRESS_ROUNDS");
  return rounds ? std::max(1, std::atoi(rounds)) : suite_default;
}

}  // namespace tolvar::testing
