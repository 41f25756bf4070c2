#!/usr/bin/env bash
# Renders every manual page in docs/ as man shows it at 80 columns and fails
# when groff or man warns about one; with a build folder, also installs that
# build into a scratch prefix and fails when a page of docs/ is not installed.
# The test suite runs it through ctest.
#
#   scripts/check-man.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
for page in docs/*.[1-9]; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    printf '%s:\n%s\n' "$page" "$warnings" >&2
    status=1
  fi
done

if [ $# -ge 1 ]; then
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$1" --prefix "$prefix" >/dev/null
  for page in docs/*.[1-9]; do
    name=$(basename "$page")
    if [ ! -f "$prefix/share/man/man${name##*.}/$name" ]; then
      echo "$page is not installed by cmake --install" >&2
      status=1
    fi
  done
fi
exit $status
