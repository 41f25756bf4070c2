#pragma once
// How many rounds a test that repeats a race or a kill runs: its own small
// default in the suite, TOLVAR_STRESS_ROUNDS for the long runs of
// docs/reliability.md.

namespace tolvar::testing {

int stress_rounds(int suite_default);

}  // namespace tolvar::testing
