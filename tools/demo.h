#pragma once
// tolvar-net demo: a whole game round in a fresh sandbox, told as it goes.

#include <ostream>
#include <string>

namespace tolvar::tools {

// Plays the round in `sandbox` (which must not hold a sandbox yet) with the
// program at `tolvar`. Gives the exit status: 0 only when every check
// passed.
int run_demo(const std::string& sandbox, const std::string& tolvar, std::ostream& out);

}  // namespace tolvar::tools
