#pragma once
// Debian's Chromium, run headless, for the tests that look at a page as a
// reader's browser shows it. Where it is not installed the tests say so and
// check the file itself instead.

#include <optional>
#include <string>
#include <vector>

namespace tolvar::testing {

// Whether the browser is installed here.
bool have_headless_browser();

struct browser_view {
  std::string dom;                   // the document the browser built, serialised
  std::vector<std::string> console;  // every console message it logged
};

// Loads the file at `path` in a fresh profile (a new temporary folder,
// removed afterwards), with the browser's own network traffic turned off,
// and gives what it built. Nothing when the browser did not run to its end.
std::optional<browser_view> view_in_browser(const std::string& path);

}  // namespace tolvar::testing
