#include "support/read_fault.h"

namespace tolvar::testing {

std::vector<std::string> failing_reads_of(const std::string& path_suffix, long good_bytes) {
  return {"LD_PRELOAD=" + std::string(READ_FAULT_SHIM), "TOLVAR_TEST_FAIL_READ=" + path_suffix,
          "TOLVAR_TEST_FAIL_AFTER=" + std::to_string(good_bytes),
          // The sanitizer build's runtime wants to come first among the
          // libraries; the shim, preloaded, comes before it.
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

}  // namespace tolvar::testing
