#pragma once
// What the tests do differently on the systems they run on, kept here so
// that no test names a system: the one way a test (or one case of a table)
// says it cannot run on Windows and why, and the few calls a test makes of
// the system that differ there. Nothing here needs a test framework but the
// skip macro, which expands in a test.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar::testing {

#ifdef _WIN32
inline constexpr bool ON_WINDOWS = true;
#else
inline constexpr bool ON_WINDOWS = false;
#endif

// The signal by which child_process::send_signal ends a program at once,
// by its POSIX number on every system (SIGKILL; Windows has no name for it,
// and ends the program's whole job), and the status of a program so ended.
inline constexpr int KILL_SIGNAL = 9;
inline constexpr int KILLED_STATUS = 128 + KILL_SIGNAL;

// While it lives, this program ignores SIGPIPE (IGNORED) and blocks SIGTERM,
// as the program does, for the test of what a child starts with; nothing on
// Windows, which has neither.
class ignored_and_blocked_signals {
 public:
  static constexpr int IGNORED = 13;
  ignored_and_blocked_signals();
  ~ignored_and_blocked_signals();
  ignored_and_blocked_signals(const ignored_and_blocked_signals&) = delete;
  ignored_and_blocked_signals& operator=(const ignored_and_blocked_signals&) = delete;

 private:
  struct previous;  // the action and the mask it replaced
  std::unique_ptr<previous> previous_;
};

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

// The reason the program gives when the file it is to start as a program
// holds none, and is left without leave to run where files have modes:
// that leave refused on POSIX, the file's format on Windows.
std::string reason_a_file_is_no_program();

// Makes a FIFO at `path`; false when it cannot, and always on Windows, which
// has none.
bool make_fifo(const std::string& path, unsigned mode = 0600);

// Gives the file at `path` to the user `owner` and the group `group`, by
// their numbers; false when it cannot, and always on Windows.
bool change_owner(const std::string& path, std::uint32_t owner, std::uint32_t group);

// The name of the user whose number is `id`, when the system has one; never
// on Windows.
std::optional<std::string> user_name_of(std::uint32_t id);

}  // namespace tolvar::testing

// Ends the test as skipped on Windows, saying why it cannot run there.
#define TOLVAR_SKIP_ON_WINDOWS(why) \
  if (::tolvar::testing::ON_WINDOWS) GTEST_SKIP() << "cannot run on Windows: " << why
