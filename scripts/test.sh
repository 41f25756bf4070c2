#!/usr/bin/env bash
# Checks that every source file is formatted by .clang-format, then builds
# and runs the whole test suite twice: once in build/ (the build that
# leaves build/tolvar for tools and scripts) and once in build-sanitize/ with
# AddressSanitizer and UndefinedBehaviorSanitizer; then compiles a Release
# build with g++ and one with clang, warnings as errors; then builds the fuzz
# targets with clang in build-fuzz/ and runs each for a fixed number of
# inputs; last, builds the Debian packages into build-packages/ and checks
# them (scripts/package.sh). Exits non-zero when a build fails, a test fails,
# no test ran, a fuzz target crashes or finds a broken invariant, or a
# package fails its checks. With the MinGW-w64 and Wine packages installed
# (scripts/ensure-packages.sh installs them), the Windows cross-build, its
# suite under Wine and its zip package come last (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

"$(dirname "$0")/ensure-packages.sh"
"$(dirname "$0")/check-format.sh"

run_suite() {
  local preset=$1
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" --no-tests=error
}

run_suite default
run_suite sanitize
# Release with each compiler, warnings as errors: compiled whole, not run (the
# suite above ran the same code), so that an optimiser's warning shows here
# before a user's build meets it.
for preset in release-gcc release-clang; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
# A bounded fuzz step (seconds, not minutes); docs/reliability.md has the
# longer runs.
./scripts/fuzz.sh --runs 3000
# The packages as Debian builds them, which runs the default suite once more.
./scripts/package.sh build-packages
# The Windows build and its suite under Wine, where the cross-toolchain and
# Wine are installed.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  ./scripts/test-windows.sh
else
  echo "The Windows build was skipped: no MinGW-w64 or no Wine (scripts/ensure-packages.sh)"
fi
