# shellcheck shell=bash disable=SC2154
# The play of the example game across a three-node sandbox network, sourced
# by the scripts that play one of its versions. The script that sources it
# sets `label` (the start of each of its messages), `nim_name` (the game as
# its failures name it) and `work` (a fresh folder of its own), and defines
# nim_at FOLDER ARGUMENT..., which makes the next move of its game at the node
# in FOLDER.

fail() { echo "$label: $*" >&2; exit 1; }

# Lays out the sandbox with TOLVAR-NET, plays up to 20 rounds, a move at each
# node and then a run of the network, until every node has a winner, and
# checks that every node ends with the same game state.
#   play_nim TOLVAR-NET
play_nim() {
  local net=$1 sandbox=$work/sandbox ended=0 round node
  "$net" init "$sandbox" 1 2 3 --codec 7 >/dev/null
  "$net" add-game "$sandbox" --id NIM --type NIM --host 1 >/dev/null

  for round in $(seq 1 20); do
    for node in 1 2 3; do
      nim_at "$sandbox/node$node" --host 1 --players 3 --stones 10 --key 7 \
        >>"$work/nim.out" || fail "$nim_name failed at node $node, round $round"
    done
    "$net" run "$sandbox" >"$work/run.out" || { cat "$work/run.out" >&2; fail "tolvar-net run failed in round $round"; }
    if [ "$(grep -l '^winner [1-9]' "$sandbox"/node*/nim.state 2>/dev/null | wc -l)" -eq 3 ]; then
      ended=$round
      break
    fi
  done
  [ "$ended" -gt 0 ] || { cat "$work/nim.out" >&2; fail "the game did not end in 20 rounds"; }
  cmp "$sandbox/node1/nim.state" "$sandbox/node2/nim.state" || fail "nodes 1 and 2 disagree"
  cmp "$sandbox/node1/nim.state" "$sandbox/node3/nim.state" || fail "nodes 1 and 3 disagree"
  grep -q '^moves [3-9]' "$sandbox/node1/nim.state" || fail "too few moves: $(cat "$sandbox/node1/nim.state")"
  echo "$label: ended after $ended rounds; $(tr '\n' ' ' < "$sandbox/node1/nim.state")"
}
