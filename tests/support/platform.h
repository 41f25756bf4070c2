#pragma once
// What the tests do differently on the systems they run on, kept here so
// that no test names a system: the one way a test (or one case of a table)
// says it cannot run on Windows and why, and the few calls a test makes of
// the system that differ there. Nothing here needs a test framework but the
// skip macro, which expands in a test.

#include <string>
#include <string_view>

namespace tolvar::testing {

#ifdef _WIN32
inline constexpr bool ON_WINDOWS = true;
#else
inline constexpr bool ON_WINDOWS = false;
#endif

// For one case of a table that cannot run on Windows: true there, having
// said on standard output which case and why; false elsewhere.
bool skipped_on_windows(std::string_view which, std::string_view why);

// A folder made new under the system's temporary folder, named
// `prefix` and a random part; its path ends in '/'. Throws
// std::runtime_error when none can be made.
std::string fresh_temporary_folder(std::string_view prefix);

// Whether this process runs as the superuser (root), which reads and writes
// any file; never on Windows.
bool running_as_root();

// Whether `path` is a program this process may start.
bool can_run(const std::string& path);

}  // namespace tolvar::testing

// Ends the test as skipped on Windows, saying why it cannot run there.
#define TOLVAR_SKIP_ON_WINDOWS(why) \
  if (::tolvar::testing::ON_WINDOWS) GTEST_SKIP() << "cannot run on Windows: " << why
