#!/usr/bin/env bash
# Builds and runs the whole test suite twice: once in build/ (the build that
# leaves build/tolvar for tools and scripts) and once in build-sanitize/ with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero when a
# build fails, a test fails, or no test ran.
set -euo pipefail
cd "$(dirname "$0")/.."

"$(dirname "$0")/ensure-packages.sh"

run_suite() {
  local preset=$1
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" --no-tests=error
}

run_suite default
run_suite sanitize
