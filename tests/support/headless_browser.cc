/*
 * Runs the browser under a time limit with a throwaway profile and splits what it printed:
 * standard output becomes the page, and standard error is searched for console lines. A profile
 * folder that cannot be made and a nonzero exit status both give nothing, so have_headless_browser
 * is what tells a missing browser from a failed run.
 */
#include "support/headless_browser.h"

#include <filesystem>
#include <stdexcept>

#include "support/platform.h"
#include "support/run_program.h"

namespace tolvar::testing {
namespace {

const char* const BROWSER = "/usr/bin/chromium";
// A browser that hangs must not hang the suite.
const char* const TIMEOUT = "/usr/bin/timeout";

}  // namespace

bool have_headless_browser() { return can_run(BROWSER) && can_run(TIMEOUT); }

std::optional<browser_view> view_in_browser(const std::string& path) {
  std::string profile;
  try {
    profile = fresh_temporary_folder("tolvar-browser-");
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  // The first argument belongs to timeout: the seconds it waits before ending the browser. It then
  // exits with a nonzero status, which the check after the run turns into nothing.
  std::vector<std::string> args = {"90",
                                   BROWSER,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile,
                                   "--enable-logging=stderr",
                                   "--v=0"};
  // The browser's own sandbox refuses to run as root, which CI runs as.
  if (running_as_root()) args.push_back("--no-sandbox");
  args.push_back("--dump-dom");
  // The path is made absolute against this process's directory, since the browser is started in
  // "/".
  args.push_back("file://" + std::filesystem::absolute(path).string());
  run_result run = run_in("/", TIMEOUT, args);
  std::error_code ignored;
  // Removed before the status is checked, so that a failed run leaves no profile behind either.
  std::filesystem::remove_all(profile, ignored);
  if (run.exit_status != 0) return std::nullopt;
  browser_view view;
  view.dom = std::move(run.out);
  std::size_t at = 0;
  while (at < run.err.size()) {
    std::size_t end = run.err.find('\n', at);
    // A last line without a newline ends at the end of the text. For "a\nb" the second line is
    // "b", and at becomes 4, past the size of 3, which ends the loop.
    if (end == std::string::npos) end = run.err.size();
    std::string line = run.err.substr(at, end - at);
    if (line.find(":CONSOLE") != std::string::npos) view.console.push_back(line);
    at = end + 1;
  }
  return view;
}

}  // namespace tolvar::testing
