#!/usr/bin/env bash
# Makes the pictures of the manual pages with the tools themselves, from the
# demo's sandbox:
#
#   docs/tolvar-net-round.svg  tolvar-net picture of the demo's rounds
#   docs/tolvar-log-chart.svg  tolvar-log's chart of node 1 after the demo
#
# Neither holds a time or a path, so the same build draws the same bytes.
#
#   scripts/doc-pictures.sh BUILD_DIR          write them into docs/
#   scripts/doc-pictures.sh --check BUILD_DIR  fail when docs/ holds others
#                                              (the test suite runs this)
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: scripts/doc-pictures.sh [--check] BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/tolvar-net" demo "$scratch/demo" >"$scratch/demo.out" ||
  { cat "$scratch/demo.out" >&2; exit 1; }
"$build/tolvar-net" picture "$scratch/demo" "$scratch/tolvar-net-round.svg" >/dev/null
# The log holds errors ("LFF" of the first join), which is status 1.
"$build/tolvar-log" --html "$scratch/tolvar-log-chart.svg" "$scratch/demo/node1" || [ $? -eq 1 ]

status=0
for picture in tolvar-net-round.svg tolvar-log-chart.svg; do
  if [ $check -eq 1 ]; then
    if ! cmp -s "$scratch/$picture" "docs/$picture"; then
      echo "docs/$picture is not what the tools draw now; run scripts/doc-pictures.sh $1" >&2
      status=1
    fi
  else
    cp "$scratch/$picture" "docs/$picture"
    echo "wrote docs/$picture"
  fi
done
exit $status
