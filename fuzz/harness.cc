/*
 * Builds the process's one scratch node on first use and judges what a run left behind. The log
 * and outside_snapshot() are taken before a run and passed back as `before`; each check reads the
 * disk again and ends the process through violated() on a difference.
 */
#include "fuzz/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "support/files.h"

namespace tolvar::fuzz {

namespace {

bool quiet_console() {
  ::signal(SIGXFSZ, SIG_IGN);
  int null = ::open("/dev/null", O_WRONLY);
  if (null < 0) return false;
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  return true;
}

}  // namespace

scratch_node& node() {
  // Static locals are initialised once and in order, so standard output is already redirected when
  // the scratch node is built; stderr stays open for violated().
  static const bool quiet = quiet_console();
  (void)quiet;
  // Destroyed at exit, which removes the scratch folder; after a crash it
  // stays for a look.
  static scratch_node scratch;
  return scratch;
}

void check_outside_untouched(const std::string& before) {
  std::string after = node().outside_snapshot();
  if (after != before) violated("a file outside the node directory changed", after);
}

namespace {

std::string checked_log(const std::string& before) {
  std::string log = testing::read_file(node().log_path());
  if (log.compare(0, before.size(), before) != 0) violated("the earlier log changed", log);
  if (log.find('\0', before.size()) != std::string::npos) violated("a NUL byte in the log", log);
  return log;
}

}  // namespace

void check_log_prefix(const std::string& before) { (void)checked_log(before); }

void check_log(const std::string& before, bool ended_fatally, std::string_view ending) {
  std::string log = checked_log(before);
  // checked_log() has shown that the log starts with `before`, so this offset cannot pass its end.
  std::string_view added = std::string_view(log).substr(before.size());
  std::string_view expected = ended_fatally ? std::string_view("Aborted..\r\n") : ending;
  if (expected.empty()) {
    if (added.empty()) return;
    expected = "\r\n";
  }
  // The size test comes first because the subtraction would wrap, as with 5 added bytes against
  // the abort line's 11.
  if (added.size() < expected.size() || added.substr(added.size() - expected.size()) != expected) {
    violated(ended_fatally ? "a fatal run's log does not end with its abort line"
                           : "the log does not end with the run's last entry",
             added);
  }
}

}  // namespace tolvar::fuzz
