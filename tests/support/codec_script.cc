#include "support/codec_script.h"

namespace tolvar::testing {

std::string codec_script(std::string_view body) {
  return "#!/bin/sh\n[ $# -eq 1 ] && [ \"$1\" = P1.XXX ] || exit 9\n" + std::string(body) + "\n";
}

const std::string UPPER_CASE_CODEC =
    codec_script("tr a-z A-Z < \"$1\" > work.tmp && mv work.tmp \"$1\"");

}  // namespace tolvar::testing
