/*
 * Builds the scripts as text: codec_script puts the argument check before a body, and
 * rewriting_codec gives it a body that swaps a file's contents.
 */
#include "support/codec_script.h"

namespace tolvar::testing {

std::string codec_script(std::string_view body) {
  return "#!/bin/sh\n[ $# -eq 1 ] && [ \"$1\" = P1.XXX ] || exit 9\n" + std::string(body) + "\n";
}

std::string rewriting_codec(std::string_view target, std::string_view replacement) {
  const std::string to = "'" + std::string(target) + "'";
  // times.tmp carries the target's old times across the rewrite; the && chain stops at the first
  // step that fails.
  return codec_script("touch -r " + to + " times.tmp && cat '" + std::string(replacement) + "' > " +
                      to + " && touch -r times.tmp " + to + " && rm times.tmp");
}

}  // namespace tolvar::testing
