/*
 * Cuts a log down to what its last run wrote, searching backwards for the fixed opening of the
 * start line.
 */
#include "support/output.h"

namespace tolvar::testing {

std::string log_after_start(std::string_view log) {
  std::size_t start = log.rfind("#Tolvarix: ");
  if (start == std::string_view::npos) return std::string(log);
  std::size_t line_end = log.find("\r\n", start);
  // A start line without its line end has nothing after it.
  if (line_end == std::string_view::npos) return "";
  return std::string(log.substr(line_end + 2));
}

std::string log_after_start(const node_layout& node) { return log_after_start(node.log()); }

}  // namespace tolvar::testing
