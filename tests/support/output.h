#pragma once
// What every run of the program shows and logs first: the banner on the
// console, then, in the log, an empty line and the start line.

#include <string>
#include <string_view>

#include "support/node_dir.h"

namespace tolvar::testing {

inline const std::string BANNER = "Tolvar v1.00\r\n";

// What `log` holds after the last run's separator and start line; all of it
// when it holds no start line.
std::string log_after_start(std::string_view log);

// The same for the log of `node`.
std::string log_after_start(const node_layout& node);

}  // namespace tolvar::testing
