#!/usr/bin/env bash
# Plays the Python example game (nim.py, over the tolvar module) to its end
# across a three-node sandbox network, as the C example is played; every node
# must end with the same game state. BIN-DIR holds tolvar and tolvar-net;
# with PYTHON-DIR and LIBRARY-DIR the module and libtolvar.so.1 are taken
# from there (a build), else as installed.
#
#   nim_game_test.sh BIN-DIR NIM-SCRIPT [PYTHON-DIR LIBRARY-DIR]
set -euo pipefail
bin=$1 nim=$2
if [ $# -ge 4 ]; then
  export PYTHONPATH=$3 LD_LIBRARY_PATH=$4
fi
work=$(mktemp -d /tmp/tolvar-python-nim.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "python example game: $*" >&2; exit 1; }

sandbox=$work/sandbox
"$bin/tolvar-net" init "$sandbox" 1 2 3 --codec 7 >/dev/null
"$bin/tolvar-net" add-game "$sandbox" --id NIM --type NIM --host 1 >/dev/null

ended=0
for round in $(seq 1 20); do
  for node in 1 2 3; do
    # The library finds the program in PATH.
    PATH=$bin:$PATH python3 "$nim" "$sandbox/node$node" --host 1 --players 3 --stones 10 --key 7 \
      >>"$work/nim.out" || fail "nim.py failed at node $node, round $round"
  done
  "$bin/tolvar-net" run "$sandbox" >"$work/run.out" || { cat "$work/run.out" >&2; fail "tolvar-net run failed in round $round"; }
  if [ "$(grep -l '^winner [1-9]' "$sandbox"/node*/nim.state 2>/dev/null | wc -l)" -eq 3 ]; then
    ended=$round
    break
  fi
done
[ "$ended" -gt 0 ] || { cat "$work/nim.out" >&2; fail "the game did not end in 20 rounds"; }
cmp "$sandbox/node1/nim.state" "$sandbox/node2/nim.state" || fail "nodes 1 and 2 disagree"
cmp "$sandbox/node1/nim.state" "$sandbox/node3/nim.state" || fail "nodes 1 and 3 disagree"
grep -q '^moves [3-9]' "$sandbox/node1/nim.state" || fail "too few moves: $(cat "$sandbox/node1/nim.state")"
echo "python example game: ended after $ended rounds; $(tr '\n' ' ' < "$sandbox/node1/nim.state")"
