#!/usr/bin/env bash
# The Windows build: cross-compiles build-windows/ with MinGW-w64 (warnings as
# errors), runs its suite under Wine in the build's own Wine prefix, with one
# wineserver kept warm for the whole run and stopped after it, then builds
# the zip package (scripts/package-windows.sh). Says how long the step took.
# Exits non-zero when the build fails, a test fails or no test ran.
#
#   scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
cmake --preset windows
cmake --build --preset windows

# The suite starts one wineserver for all its programs and stops it after
# (the tests WineStarts and WineStops); it is stopped here too when the
# suite fails part way.
trap 'scripts/wine-run --prefix build-windows/wine --stop' EXIT
# A program that Wine fails to start (seen once in a while under load, as
# status 0xC0000135 before its first line) fails its suite at once; such a
# suite runs once more, so that only a failure seen twice fails the step.
ctest --preset windows --no-tests=error --repeat until-pass:2
trap - EXIT
tested=$SECONDS

./scripts/package-windows.sh
echo "Windows step: $((tested - started)) s to build and test under Wine," \
  "$((SECONDS - tested)) s to package"
