/*
 * Keeps one pointer to the replacement clock, null for the system's; nested replacements must end
 * in reverse order to restore it rightly.
 */
#include "frame/clock.h"

namespace tolvar {
namespace {

const clock_source* clock_in_force = nullptr;

}  // namespace

const clock_source& current_clock() {
  return clock_in_force != nullptr ? *clock_in_force : system_clock();
}

scoped_clock::scoped_clock(const clock_source& replacement) : previous_(clock_in_force) {
  clock_in_force = &replacement;
}

scoped_clock::~scoped_clock() { clock_in_force = previous_; }

}  // namespace tolvar
