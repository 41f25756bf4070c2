#pragma once
// What every fuzz target shares: the scratch node it works in, with the
// console sent to /dev/null (the program echoes most of what it logs) and
// SIGXFSZ ignored, as the program ignores it, so that a write past a
// file-size limit fails as an error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/scratch_node.h"

namespace tolvar::fuzz {

// Made at the first call, in the first input's process.
scratch_node& node();

// Checks, after a run, that nothing outside the node directory changed.
void check_outside_untouched(const std::string& before);

// A run's log must be the earlier log followed by the run's own entries, the
// last of them whole: "Aborted..\r\n" after a fatal message; `ending` when
// the run returned, or, when `ending` is empty, nothing or an entry that ends
// in CR LF. The log never holds a NUL byte.
void check_log(const std::string& before, bool ended_fatally, std::string_view ending);

// The weaker check for a run whose log writes may have failed: the earlier
// log unchanged, no NUL byte after it.
void check_log_prefix(const std::string& before);

}  // namespace tolvar::fuzz
