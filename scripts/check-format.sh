#!/usr/bin/env bash
# Fails when a C or C++ source file of the repository is not laid out as
# .clang-format says, and names the files that are not. To mend them:
#   git ls-files '*.cc' '*.h' '*.c' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cc' '*.h' '*.c')
[ ${#sources[@]} -gt 0 ] || exit 0
if ! report=$(clang-format --dry-run -Werror "${sources[@]}" 2>&1); then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u |
    sed 's/^/not formatted: /' >&2
  exit 1
fi
