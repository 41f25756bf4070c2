#!/usr/bin/env bash
# Measures what a tolvar run costs against the least a run can do, and
# prints the figures as Markdown tables:
#
#   0. the floor program's files against tolvar's, byte for byte, on each
#      road measured here (bench/floor-identity.sh);
#   1. receive mode, 10000 and 100000 plain packets over 100 games, against
#      tolvar-bench-floor (what the rules force) and tolvar-bench-floor-safe
#      (the same with the calls our protections make): runs in rounds (A B C
#      A B C ...), medians of the rounds' ratios of wall and user time with
#      their spread, and the growth from 10000 to 100000 packets from the
#      same runs;
#   2. the system calls of each road (strace -c), against the rules' count;
#   3. receive against the size of the registry, each size against both
#      floors on the same registry;
#   4. join requests whose type arrives in lower case, in a network
#      directory of 10000 files, against the same requests in the list's case;
#   5. 1000 joins on a 100000-node list and a broadcast to 60000 nodes, each
#      against both floors on the same list;
#   6. send mode: a keyed update against a plain update followed by one
#      start of the same codec; each send run against a start of /bin/true;
#   7. peak resident memory on hostile inputs against an empty run;
#   8. the journal of events: a receive of 10000 packets with its journal
#      against the same without one (its folder made a file, so that the
#      journal gives up at its first line) and against the floor program.
#   9. receive mode at 10 and 10000 plain packets against the floor with
#      safety and the floor that also ends its run as tolvar does
#      (tolvar-bench-floor-flushed: every file written flushed once, the
#      folder of each file made new, the notes removed), in rounds.
#  10. receive mode, 10000 and 100000 plain packets, against the rules'
#      floor, the floor with protections and the full floor
#      (tolvar-bench-floor-full: protections, caching, flushes and the
#      journal's hash pass), pinned and not, in rounds of four; and the
#      system calls per packet of each (strace -c -f);
#  11. scale: the inbound file's size (1000 to 100000 packets, 1000000
#      with --million), the registry's (10 to 10000 games) and a joined
#      list's (10 to 100000 nodes), tolvar against the full floor, with
#      the figure per packet and the peak RSS of each row;
#  12. keyed and join-heavy inputs against the three floors, with their
#      calls per packet.
#
# usage: scripts/bench.sh [--flushes | --floors | --receive] [--million] [BUILD_DIR] [PAIRS] [CPU]
#
# With --flushes only the identity of the flushed floor and section 9 run
# (a few minutes); with --floors only sections 10 to 12 (about 15 minutes
# with 9 pairs); with --receive only section 10, for more rounds of the
# receive figures (about 8 minutes with 21 pairs); --million adds the row
# of 1000000 packets to section 11 (a run of that file takes about 50 s
# here, so the row takes some 6 min).
#
# BUILD_DIR defaults to build/ (configure it with RelWithDebInfo and without
# sanitizers, as `cmake --workflow --preset default` does); PAIRS (default 9)
# is the number of pairs of the long runs, the short ones take three times
# as many. Every timed run is pinned to CPU (default the last one; "none"
# for no pinning), so that both sides of a pair meet the same caches and
# the same neighbours. The node folders are made by tolvar-bench-gen in a
# fresh folder under /tmp and removed at the end. About 25 minutes with 9
# pairs.
set -euo pipefail
cd "$(dirname "$0")/.."

ONLY_FLUSHES=0
ONLY_FLOORS=0
ONLY_RECEIVE=0
MILLION=0
while [[ ${1:-} == --* ]]; do
  case $1 in
    --flushes) ONLY_FLUSHES=1 ;;
    --floors) ONLY_FLOORS=1 ;;
    --receive) ONLY_RECEIVE=1 ;;
    --million) MILLION=1 ;;
    *)
      echo "usage: $0 [--flushes | --floors | --receive] [--million] [BUILD_DIR] [PAIRS] [CPU]" >&2
      exit 2
      ;;
  esac
  shift
done
BUILD=${1:-build}
PAIRS=${2:-9}
SHORT_PAIRS=$((3 * PAIRS))
CPU=${3:-$(($(nproc) - 1))}
PIN=()
[ "$CPU" != none ] && command -v taskset >/dev/null && PIN=(taskset -c "$CPU")

cmake --build "$BUILD" --target tolvar tolvar-dump tolvar-bench-gen tolvar-bench-run \
  tolvar-bench-floor tolvar-bench-floor-safe tolvar-bench-floor-flushed \
  tolvar-bench-floor-full >/dev/null
BUILD=$(realpath "$BUILD")
TOLVAR=$BUILD/tolvar
GEN=$BUILD/bench/tolvar-bench-gen
RUN=$BUILD/bench/tolvar-bench-run
FLOOR=$BUILD/bench/tolvar-bench-floor
SAFE=$BUILD/bench/tolvar-bench-floor-safe
FLUSHED=$BUILD/bench/tolvar-bench-floor-flushed
FULL=$BUILD/bench/tolvar-bench-floor-full
command -v strace >/dev/null || { echo "bench.sh: strace is needed" >&2; exit 2; }

WORK=$(mktemp -d /tmp/tolvar-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# A fresh node directory; prints its path. Arguments go to the generator.
# Its systems lists are kept aside, so that reset_node can put them back.
fresh_node() {
  local dir
  dir=$(mktemp -u "$WORK/node.XXXXXX")
  "$GEN" "$dir" "$@" >/dev/null
  mkdir "$dir/lists.orig"
  cp "$dir"/net/G*.NET "$dir/lists.orig/"
  echo "$dir"
}

# Puts a node back as the generator left it: no game inbound file, no log,
# no P1.NET, nothing kept or received before (the node's own folder goes
# with its journal), the systems lists as they were.
reset_node() {
  local dir=$1
  rm -f "$dir"/games/* "$dir"/log/* "$dir"/net/P1.NET "$dir"/P1.XXX
  rm -rf "$dir"/data/TOLVAR
  cp "$dir"/lists.orig/* "$dir/net/"
}

# The value of KEY in a line of key=value pairs.
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }

# One run of a program in DIR, after a reset: "wall user sys rss".
one_run() {
  local dir=$1
  shift
  reset_node "$dir"
  local line
  line=$("${PIN[@]}" "$RUN" --dir "$dir" -- "$@") || true
  echo "$(field "$line" wall_median_s) $(field "$line" user_mean_s) $(field "$line" sys_mean_s) $(field "$line" maxrss_kib)"
}

# paired FILE N [3|4]: N pairs of `side_a` and `side_b` (functions the
# caller defines, each printing "wall user sys rss"), A B A B ..., one pair
# a line; with 3, rounds of `side_a`, `side_b` and `side_c` (columns 9 to
# 12); with 4, `side_d` too (columns 13 to 16).
paired() {
  local out=$1 n=$2 sides=${3:-2}
  : >"$out"
  for ((i = 0; i < n; i++)); do
    if [ "$sides" = 4 ]; then
      echo "$(side_a) $(side_b) $(side_c) $(side_d)" >>"$out"
    elif [ "$sides" = 3 ]; then
      echo "$(side_a) $(side_b) $(side_c)" >>"$out"
    else
      echo "$(side_a) $(side_b)" >>"$out"
    fi
  done
}

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }
# The median of the pairs' ratios of columns A and B, and their spread.
# A pair whose B measures 0 (user time below the clock's tick) has no ratio.
pair_ratios() { awk -v a="$2" -v b="$3" '$b > 0 { print $a / $b }' "$1"; }
ratio_median() {
  local r
  r=$(pair_ratios "$@" | median)
  [ -n "$r" ] && printf "%.3f" "$r" || printf "—"
}
ratio_spread() {
  pair_ratios "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.2f–%.2f", v[1], v[NR] }'
}

total_calls() { awk '$NF == "total" { print $4 }' "$1"; }
# "name count" for every call in a strace -c table.
per_call() { awk '/^-/ { body = 1; next } body && $NF != "total" && NF >= 5 { print $NF, $4 }' "$1"; }
# The calls of table B beyond those of table A, as "name+count ...".
call_difference() {
  awk 'NR == FNR { base[$1] = $2; next } { d = $2 - base[$1]; if (d != 0) printf "%s%+d ", $1, d }' \
    <(per_call "$1") <(per_call "$2")
}
# Runs PROGRAM under strace -c in DIR; FOLLOW is -f to count children too.
strace_table() {
  local dir=$1 file=$2 follow=$3
  shift 3
  (cd "$dir" && strace -c $follow -o "$file" "$@" >/dev/null 2>&1) || true
}

receive_args=(inbound.pkt .0)
plain_only=(--keyed 0 --joins 0 --replies 0)

echo "# Tolvar benchmark, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) CPUs, $(uname -r), $PAIRS pairs, CPU $CPU"
echo

# ---------------------------------------------------------------- 9. flushes
# Defined here, run at the end (or alone with --flushes).
flush_section() {
  echo "## Receive mode with the run's end: the flushes and the notes removed"
  echo
  if bench/floor-identity.sh --flushed "$BUILD" "$WORK" "--packets 1000 --keyed 0" \
    "${receive_args[@]}" >/dev/null 2>&1; then
    echo "- The flushed floor writes what tolvar writes (the default mix less keyed data, 1000 packets)."
  else
    echo "- The flushed floor **differs** from tolvar."
  fi
  echo
  echo "Rounds of runs: tolvar, the floor with safety, the floor with safety and"
  echo "the run's end ($SHORT_PAIRS rounds at 10 packets, $PAIRS at 10000), each on"
  echo "a node of its own put back before every run, on $(stat -f -c %T "$WORK")."
  echo "Medians; the ratios are the medians of the rounds' ratios, with the"
  echo "smallest and largest."
  echo
  echo "| packets | wall s | flushed floor wall s | wall ratio | spread | safe floor wall s | flushed / safe floor, wall | spread | user s | flushed floor user s | sys s | flushed floor sys s |"
  echo "|---:|---:|---:|---:|---|---:|---:|---|---:|---:|---:|---:|"
  local n games rounds a_dir b_dir c_dir f
  # 10000 packets over 10000 games: a run that writes thousands of files,
  # where the file system is flushed at once instead of file by file.
  for n in 10 10000 10000/10000; do
    games=100
    [[ $n == */* ]] && games=${n#*/} && n=${n%/*}
    rounds=$PAIRS
    [ "$n" -lt 1000 ] && rounds=$SHORT_PAIRS
    a_dir=$(fresh_node --packets "$n" --games "$games" "${plain_only[@]}")
    b_dir=$(fresh_node --packets "$n" --games "$games" "${plain_only[@]}")
    c_dir=$(fresh_node --packets "$n" --games "$games" "${plain_only[@]}")
    side_a() { one_run "$a_dir" "$TOLVAR" "${receive_args[@]}"; }
    side_b() { one_run "$b_dir" "$SAFE" "${receive_args[@]}"; }
    side_c() { one_run "$c_dir" "$FLUSHED" "${receive_args[@]}"; }
    f=$WORK/flushes-$n-$games.txt
    paired "$f" "$rounds" 3
    printf "| %s | %.4f | %.4f | %s | %s | %.4f | %s | %s | %.4f | %.4f | %.4f | %.4f |\n" "$n over $games games" \
      "$(column_median "$f" 1)" "$(column_median "$f" 9)" "$(ratio_median "$f" 1 9)" "$(ratio_spread "$f" 1 9)" \
      "$(column_median "$f" 5)" "$(ratio_median "$f" 9 5)" "$(ratio_spread "$f" 9 5)" \
      "$(column_median "$f" 2)" "$(column_median "$f" 10)" "$(column_median "$f" 3)" "$(column_median "$f" 11)"
    rm -rf "$a_dir" "$b_dir" "$c_dir"
  done
  echo
}

# ---------------------------------------------------------------- 10 to 12
# Sides of a round are numbered 1 to 4; a side's wall, user, sys and rss are
# columns 4 (side - 1) + 1 to 4.
col() { echo $((4 * ($1 - 1) + $2)); }
med() { column_median "$1" "$(col "$2" "$3")"; }
# The median of the rounds' ratios of side A over side B (FIELD 1 wall, 2
# user) and their spread, as "ratio | spread".
ratio_cell() {
  printf "%s | %s" "$(ratio_median "$1" "$(col "$2" "$4")" "$(col "$3" "$4")")" \
    "$(ratio_spread "$1" "$(col "$2" "$4")" "$(col "$3" "$4")")"
}
# Microseconds per unit of a side's median wall (or user) time.
per_unit() { awk -v w="$(med "$1" "$2" "$3")" -v n="$4" 'BEGIN { printf "%.1f", w / n * 1e6 }'; }

# The system calls per packet of PROGRAM over a node of N packets (strace
# -c -f: children included), less those of the same node with an empty
# inbound file. Further arguments go to the generator.
calls_per_packet() {
  local program=$1 n=$2 dir
  shift 2
  dir=$(fresh_node --packets "$n" "$@")
  strace_table "$dir" "$WORK/per-packet.txt" -f "$program" "${receive_args[@]}"
  reset_node "$dir"
  : >"$dir/inbound.pkt"
  strace_table "$dir" "$WORK/per-packet-empty.txt" -f "$program" "${receive_args[@]}"
  awk -v c="$(total_calls "$WORK/per-packet.txt")" -v e="$(total_calls "$WORK/per-packet-empty.txt")" \
    -v n="$n" 'BEGIN { printf "%.2f", (c - e) / n }'
  rm -rf "$dir"
}
empty_run_calls() {
  local dir
  dir=$(fresh_node --packets 0)
  strace_table "$dir" "$WORK/empty-run.txt" -f "$1" "${receive_args[@]}"
  total_calls "$WORK/empty-run.txt"
  rm -rf "$dir"
}

# Rounds of tolvar and the three floors on four like nodes made from the
# generator's arguments; fills $rounds_file.
four_sides() {
  local rounds=$1
  shift
  d1=$(fresh_node "$@")
  d2=$(fresh_node "$@")
  d3=$(fresh_node "$@")
  d4=$(fresh_node "$@")
  side_a() { one_run "$d1" "$TOLVAR" "${receive_args[@]}"; }
  side_b() { one_run "$d2" "$FLOOR" "${receive_args[@]}"; }
  side_c() { one_run "$d3" "$SAFE" "${receive_args[@]}"; }
  side_d() { one_run "$d4" "$FULL" "${receive_args[@]}"; }
  paired "$rounds_file" "$rounds" 4
  rm -rf "$d1" "$d2" "$d3" "$d4"
}

# Runs its arguments with every timed run left where the scheduler puts it.
unpinned() {
  local PIN=()
  "$@"
}

full_identity() {
  local name=$1 gen=$2
  shift 2
  local forms="" form
  for form in "" --safe --full; do
    bench/floor-identity.sh $form "$BUILD" "$WORK" "$gen" "$@" >/dev/null 2>&1 ||
      forms="$forms ${form:-plain}"
  done
  if [ -z "$forms" ]; then
    echo "- $name: byte for byte the same, for the rules' floor, the floor with protections and the full floor."
  else
    echo "- $name: **differs** for:$forms"
  fi
}

floors_section() {
  echo "## Receive mode against the three floors"
  echo
  full_identity "10000 plain packets over 100 games" "--packets 10000 ${plain_only[*]}" "${receive_args[@]}"
  full_identity "the default mix (1000 packets: plain and keyed data, joins, replies)" "--packets 1000" \
    "${receive_args[@]}"
  full_identity "1000 joins on a 100000-node list" \
    "--packets 1000 --keyed 0 --replies 0 --joins 1000 --only-game 1 --req-flags 11 --from-node 65000 --list-nodes 100000" \
    "${receive_args[@]}"
  echo
  echo "Plain game data over 100 games. Rounds of four runs (tolvar, the rules' floor,"
  echo "the floor with protections, the full floor: protections, caching, the flushes"
  echo "of a durable run and the journal's hash pass), each on a node of its own put"
  echo "back before every run; $PAIRS rounds a row. Times are the medians of the rounds;"
  echo "every ratio is the **median of the rounds' ratios** (tolvar over the floor of"
  echo "the same round), with the smallest and largest. Pinned: every run on CPU $CPU;"
  echo "not pinned: wherever the scheduler puts it."
  echo
  echo "| packets | CPU | wall s | rules' floor s | × rules' floor | spread | floor with protections s | × protections | spread | full floor s | × full floor | spread | user s | full floor user s | user × full | spread | peak RSS KiB | full floor peak RSS KiB |"
  echo "|---:|---|---:|---:|---:|---|---:|---:|---|---:|---:|---|---:|---:|---:|---|---:|---:|"
  local n pinning f
  for n in 10000 100000; do
    for pinning in pinned "not pinned"; do
      f=$WORK/floors-$n-${pinning// /-}.txt
      rounds_file=$f
      if [ "$pinning" = pinned ]; then
        four_sides "$PAIRS" --packets "$n" "${plain_only[@]}"
      else
        unpinned four_sides "$PAIRS" --packets "$n" "${plain_only[@]}"
      fi
      printf "| %d | %s | %.3f | %.3f | %s | %.3f | %s | %.3f | %s | %.3f | %.3f | %s | %d | %d |\n" \
        "$n" "$pinning" "$(med "$f" 1 1)" "$(med "$f" 2 1)" "$(ratio_cell "$f" 1 2 1)" \
        "$(med "$f" 3 1)" "$(ratio_cell "$f" 1 3 1)" "$(med "$f" 4 1)" "$(ratio_cell "$f" 1 4 1)" \
        "$(med "$f" 1 2)" "$(med "$f" 4 2)" "$(ratio_cell "$f" 1 4 2)" "$(med "$f" 1 4)" "$(med "$f" 4 4)"
    done
  done
  echo
  echo "System calls per packet over 10000 plain packets (100 games), strace -c -f,"
  echo "less the same node's run of an empty inbound file; and the calls of that"
  echo "empty run (a run's start and end):"
  echo
  echo "| program | calls per packet | calls of an empty run |"
  echo "|---|---:|---:|"
  local name program
  for name in tolvar "rules' floor" "floor with protections" "full floor"; do
    case $name in
      tolvar) program=$TOLVAR ;;
      "rules' floor") program=$FLOOR ;;
      "floor with protections") program=$SAFE ;;
      *) program=$FULL ;;
    esac
    echo "| $name | $(calls_per_packet "$program" 10000 "${plain_only[@]}") | $(empty_run_calls "$program") |"
  done
  echo
}

# One row of a scale table: tolvar against the full floor on two like nodes
# made from the generator's arguments that follow the row's label, its
# count of units (packets or joins), its rounds, the size shown beside it
# and the measure of its growth (the figure per unit is compared with the
# row before's after a division by it).
scale_row() {
  local label=$1 units=$2 rounds=$3 extra=$4 measure=$5
  shift 5
  local a b f=$WORK/scale.txt
  a=$(fresh_node "$@")
  b=$(fresh_node "$@")
  side_a() { one_run "$a" "$TOLVAR" "${receive_args[@]}"; }
  side_b() { one_run "$b" "$FULL" "${receive_args[@]}"; }
  paired "$f" "$rounds"
  local mine floor
  mine=$(per_unit "$f" 1 1 "$units")
  floor=$(per_unit "$f" 2 1 "$units")
  local scaled
  scaled=$(awk -v m="$mine" -v s="$measure" 'BEGIN { print m / s }')
  printf "| %s | %s | %s | %s | %s | %s | %s | %d | %d | %d |\n" "$label" "$extra" "$mine" "$floor" \
    "$(ratio_cell "$f" 1 2 1)" "$(per_unit "$f" 1 2 "$units")" \
    "$(awk -v m="$scaled" -v p="${previous_per_unit:-}" 'BEGIN { if (p == "") print "—"; else printf "%.2f", m / p }')" \
    "$(med "$f" 1 4)" "$(med "$f" 2 4)" "$rounds"
  previous_per_unit=$scaled
  rm -rf "$a" "$b"
}

scale_section() {
  echo "## Scale: tolvar against the full floor"
  echo
  echo "Pairs of runs (tolvar, the full floor), $PAIRS a row unless the row says"
  echo "fewer; medians, the ratio the median of the pairs' ratios. \"Against the row"
  echo "before\" is tolvar's time per packet (or per join) over the row before's:"
  echo "about 1 when the cost grows linearly with the inbound file and not with"
  echo "what else grows from row to row (10 for a cost per packet that grows as"
  echo "fast as the registry)."
  echo
  echo "### The inbound file's size (plain game data, 100 games)"
  echo
  echo "| packets | bytes | µs per packet | full floor µs per packet | × full floor | spread | user µs per packet | against the row before | peak RSS KiB | full floor peak RSS KiB | rounds |"
  echo "|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|"
  local n sizes=(1000 10000 100000) rounds bytes
  [ "$MILLION" = 1 ] && sizes+=(1000000)
  previous_per_unit=""
  for n in "${sizes[@]}"; do
    rounds=$PAIRS
    [ "$n" -ge 1000000 ] && rounds=$(((PAIRS + 2) / 3))
    bytes=$(dir=$(fresh_node --packets "$n" "${plain_only[@]}") && stat -c %s "$dir/inbound.pkt" && rm -rf "$dir")
    scale_row "$n" "$n" "$rounds" "$bytes" 1 --packets "$n" "${plain_only[@]}"
  done
  [ "$MILLION" = 1 ] || echo "| 1000000 | (with --million) | | | | | | | | | |"
  echo
  echo "### The registry's size (10000 plain packets, each for a game drawn evenly)"
  echo
  echo "| games | Games.xtr bytes | µs per packet | full floor µs per packet | × full floor | spread | user µs per packet | against the row before | peak RSS KiB | full floor peak RSS KiB | rounds |"
  echo "|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|"
  local r
  previous_per_unit=""
  for r in 10 100 1000 10000; do
    bytes=$(dir=$(fresh_node --packets 0 --games "$r") && stat -c %s "$dir/data/Games.xtr" && rm -rf "$dir")
    scale_row "$r" 10000 "$PAIRS" "$bytes" 1 --packets 10000 --games "$r" "${plain_only[@]}"
  done
  echo
  echo "### A joined list's size"
  echo
  echo "1000 join requests for one game, flags 11, from one node: added once, then"
  echo "listed already."
  echo
  echo "Per join the list is read and scanned whole, as the rules do: a join's cost"
  echo "grows with its list, so \"against the row before\" here is the time per join"
  echo "and listed node over the row before's."
  echo
  echo "| list nodes | list bytes | µs per join | full floor µs per join | × full floor | spread | user µs per join | against the row before (per listed node) | peak RSS KiB | full floor peak RSS KiB | rounds |"
  echo "|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|"
  local l join_node=(--packets 1000 --keyed 0 --replies 0 --joins 1000 --only-game 1 --req-flags 11 --from-node 65000)
  previous_per_unit=""
  for l in 10 100 1000 10000 100000; do
    bytes=$(dir=$(fresh_node --packets 0 --list-nodes "$l") && stat -c %s "$dir/net/GT000001.NET" && rm -rf "$dir")
    scale_row "$l" 1000 "$PAIRS" "$bytes" "$l" "${join_node[@]}" --list-nodes "$l"
  done
  echo
}

roads_section() {
  echo "## Keyed and join-heavy inputs against the three floors"
  echo
  echo "Rounds of four runs as above, pinned, $PAIRS rounds; the codec of key 7 is"
  echo "a link to /bin/true (a codec that costs only its start). Calls per packet:"
  echo "strace -c -f (the codec's own calls included), less the empty run."
  echo
  echo "| input | ms per run | × rules' floor | spread | × protections | spread | × full floor | spread | user × full | spread | calls per packet | full floor calls per packet |"
  echo "|---|---:|---:|---|---:|---|---:|---|---:|---|---:|---:|"
  local name gen f
  for name in "1000 keyed packets" "1000 join requests (flags in the cycle 11 11 01 00, 100 games, 300-node list)" \
    "1000 join requests, flags 11, on a 100000-node list" "the default mix, 10000 packets"; do
    case $name in
      "1000 keyed"*) gen=(--packets 1000 --keyed 1000 --joins 0 --replies 0) ;;
      "1000 join requests (flags"*) gen=(--packets 1000 --keyed 0 --joins 1000 --replies 0 --list-nodes 300) ;;
      "1000 join requests, flags 11"*)
        gen=(--packets 1000 --keyed 0 --replies 0 --joins 1000 --only-game 1 --req-flags 11 --from-node 65000 --list-nodes 100000)
        ;;
      *) gen=(--packets 10000) ;;
    esac
    f=$WORK/road-rounds.txt
    rounds_file=$f
    four_sides "$PAIRS" "${gen[@]}"
    local n=${gen[1]}
    printf "| %s | %.1f | %s | %s | %s | %s | %s | %s |\n" "$name" \
      "$(awk -v w="$(med "$f" 1 1)" 'BEGIN { print w * 1e3 }')" "$(ratio_cell "$f" 1 2 1)" \
      "$(ratio_cell "$f" 1 3 1)" "$(ratio_cell "$f" 1 4 1)" "$(ratio_cell "$f" 1 4 2)" \
      "$(calls_per_packet "$TOLVAR" "$n" "${gen[@]:2}")" "$(calls_per_packet "$FULL" "$n" "${gen[@]:2}")"
  done
  echo
}

if [ "$ONLY_FLUSHES" = 1 ]; then
  flush_section
  exit 0
fi
if [ "$ONLY_RECEIVE" = 1 ]; then
  floors_section
  exit 0
fi
if [ "$ONLY_FLOORS" = 1 ]; then
  floors_section
  scale_section
  roads_section
  exit 0
fi

# ---------------------------------------------------------------- 0. identity
echo "## The floor program writes what tolvar writes"
echo
identity() {
  local name=$1 gen=$2
  shift 2
  local floor safe
  floor=$(bench/floor-identity.sh "$BUILD" "$WORK" "$gen" "$@" 2>&1 >/dev/null && echo same) ||
    true
  safe=$(bench/floor-identity.sh --safe "$BUILD" "$WORK" "$gen" "$@" 2>&1 >/dev/null && echo same) ||
    true
  if [ "$floor" = same ] && [ "$safe" = same ]; then
    echo "- $name: byte for byte the same, for both floors."
  else
    echo "- $name: **differs**: $(tr '\n' ' ' <<<"$floor $safe")"
  fi
}
identity "10000 plain packets over 100 games" "--packets 10000 ${plain_only[*]}" "${receive_args[@]}"
identity "10000 plain packets over 10000 games" "--packets 10000 --games 10000 ${plain_only[*]}" \
  "${receive_args[@]}"
identity "the default mix less keyed data (1000 packets)" "--packets 1000 --keyed 0" "${receive_args[@]}"
identity "1000 joins on a 100000-node list" \
  "--packets 1000 --keyed 0 --replies 0 --joins 1000 --only-game 1 --req-flags 11 --from-node 65000 --list-nodes 100000" \
  "${receive_args[@]}"
identity "a broadcast to 60000 nodes" "--packets 0 --list-nodes 60000" /S /IG000001 /YT000001 /Fupdate.txt
echo

# ---------------------------------------------------------------- 1. receive
echo "## Receive mode against the two floors (plain game data, 100 games)"
echo
echo "$PAIRS rounds of runs: tolvar, the floor program, the floor with safety, each"
echo "on a node of its own put back before every run. Medians; the ratios are the"
echo "medians of the rounds' ratios, with the smallest and largest."
echo
declare -A grow row_floor row_safe
for n in 10000 100000; do
  a_dir=$(fresh_node --packets "$n" "${plain_only[@]}")
  b_dir=$(fresh_node --packets "$n" "${plain_only[@]}")
  c_dir=$(fresh_node --packets "$n" "${plain_only[@]}")
  side_a() { one_run "$a_dir" "$TOLVAR" "${receive_args[@]}"; }
  side_b() { one_run "$b_dir" "$FLOOR" "${receive_args[@]}"; }
  side_c() { one_run "$c_dir" "$SAFE" "${receive_args[@]}"; }
  paired "$WORK/receive-$n.txt" "$PAIRS" 3
  f=$WORK/receive-$n.txt
  grow[$n]="$(column_median "$f" 1) $(column_median "$f" 5) $(column_median "$f" 9)"
  row_floor[$n]=$(printf "| %d | %.3f | %.3f | %s | %s | %.3f | %.3f | %s | %s | %.3f | %.3f | %d |" "$n" \
    "$(column_median "$f" 1)" "$(column_median "$f" 5)" "$(ratio_median "$f" 1 5)" "$(ratio_spread "$f" 1 5)" \
    "$(column_median "$f" 2)" "$(column_median "$f" 6)" "$(ratio_median "$f" 2 6)" "$(ratio_spread "$f" 2 6)" \
    "$(column_median "$f" 3)" "$(column_median "$f" 7)" "$(column_median "$f" 4)")
  row_safe[$n]=$(printf "| %d | %.3f | %.3f | %s | %s | %.3f | %.3f | %s | %s | %.3f | %.3f | %s |" "$n" \
    "$(column_median "$f" 1)" "$(column_median "$f" 9)" "$(ratio_median "$f" 1 9)" "$(ratio_spread "$f" 1 9)" \
    "$(column_median "$f" 2)" "$(column_median "$f" 10)" "$(ratio_median "$f" 2 10)" "$(ratio_spread "$f" 2 10)" \
    "$(column_median "$f" 3)" "$(column_median "$f" 11)" "$(ratio_median "$f" 9 5)")
  rm -rf "$a_dir" "$b_dir" "$c_dir"
done
echo "Against the floor program (what the rules force):"
echo
echo "| packets | wall s | floor wall s | wall ratio | spread | user s | floor user s | user ratio | spread | sys s | floor sys s | peak RSS KiB |"
echo "|---:|---:|---:|---:|---|---:|---:|---:|---|---:|---:|---:|"
echo "${row_floor[10000]}"
echo "${row_floor[100000]}"
echo
echo "Against the floor with safety (the same and the calls our protections make):"
echo
echo "| packets | wall s | safe floor wall s | wall ratio | spread | user s | safe floor user s | user ratio | spread | sys s | safe floor sys s | safe floor / floor, wall |"
echo "|---:|---:|---:|---:|---|---:|---:|---:|---|---:|---:|---:|"
echo "${row_safe[10000]}"
echo "${row_safe[100000]}"
read -r a10 b10 c10 <<<"${grow[10000]}"
read -r a100 b100 c100 <<<"${grow[100000]}"
awk -v a10="$a10" -v b10="$b10" -v c10="$c10" -v a100="$a100" -v b100="$b100" -v c100="$c100" 'BEGIN {
  printf "\nWall time of 100000 packets over 10000, from the medians of the same runs: tolvar %.2f, the floor %.2f, the floor with safety %.2f.\n", a100 / a10, b100 / b10, c100 / c10 }'
echo

# ---------------------------------------------------------------- 2. roads
echo "## System calls of each road"
echo
echo "A run of one warm-up packet (plain game data, which takes the run's one-off"
echo "costs) and one packet of the kind, less the run of the warm-up packet alone;"
echo "in brackets the mean over 1000 packets of the kind, less the empty run."
echo "Own: tolvar alone; with children: strace -f, the codec program included."
echo
echo "| road | own | with children | floor program | floor with safety | calls beyond the warm-up run (own) |"
echo "|---|---:|---:|---:|---:|---|"
empty=$(fresh_node --packets 0)
strace_table "$empty" "$WORK/empty.txt" "" "$TOLVAR" "${receive_args[@]}"
empty_own=$(total_calls "$WORK/empty.txt")
warm=$(fresh_node --packets 0 --warm-up 1)
strace_table "$warm" "$WORK/warm.txt" "" "$TOLVAR" "${receive_args[@]}"
strace_table "$warm" "$WORK/warm-f.txt" -f "$TOLVAR" "${receive_args[@]}"
reset_node "$warm"
strace_table "$warm" "$WORK/warm-floor.txt" "" "$FLOOR" "${receive_args[@]}"
reset_node "$warm"
strace_table "$warm" "$WORK/warm-safe.txt" "" "$SAFE" "${receive_args[@]}"
warm_own=$(total_calls "$WORK/warm.txt")
warm_all=$(total_calls "$WORK/warm-f.txt")
warm_floor=$(total_calls "$WORK/warm-floor.txt")
warm_safe=$(total_calls "$WORK/warm-safe.txt")

road() {
  local name=$1 base_table=$2 base_own=$3 base_all=$4 base_floor=$5 base_safe=$6
  shift 6
  local dir own all floor safe
  dir=$(fresh_node "$@")
  strace_table "$dir" "$WORK/road.txt" "" "$TOLVAR" "${receive_args[@]}"
  reset_node "$dir"
  strace_table "$dir" "$WORK/road-f.txt" -f "$TOLVAR" "${receive_args[@]}"
  reset_node "$dir"
  strace_table "$dir" "$WORK/road-floor.txt" "" "$FLOOR" "${receive_args[@]}"
  reset_node "$dir"
  strace_table "$dir" "$WORK/road-safe.txt" "" "$SAFE" "${receive_args[@]}"
  own=$(($(total_calls "$WORK/road.txt") - base_own))
  all=$(($(total_calls "$WORK/road-f.txt") - base_all))
  floor=$(($(total_calls "$WORK/road-floor.txt") - base_floor))
  safe=$(($(total_calls "$WORK/road-safe.txt") - base_safe))
  # The floors open a list by the exact name only.
  if grep -q -e "lower case" <<<"$name"; then
    floor="—"
    safe="—"
  fi
  echo "| $name | $own | $all | $floor | $safe | $(call_difference "$base_table" "$WORK/road.txt") |"
  cp "$WORK/road.txt" "$WORK/last-road.txt"
  cp "$WORK/road-f.txt" "$WORK/last-road-f.txt"
  cp "$WORK/road-floor.txt" "$WORK/last-road-floor.txt"
  cp "$WORK/road-safe.txt" "$WORK/last-road-safe.txt"
}

road_mean() {
  local dir
  dir=$(fresh_node --packets 1000 "$@")
  strace_table "$dir" "$WORK/mean.txt" "" "$TOLVAR" "${receive_args[@]}"
  awk -v c="$(total_calls "$WORK/mean.txt")" -v e="$empty_own" 'BEGIN { printf "%.2f", (c - e) / 1000 }'
}

join_args=(--keyed 0 --replies 0 --joins 1000 --only-game 1 --from-node 300)
one=(--packets 1 --warm-up 1)
base=("$WORK/warm.txt" "$warm_own" "$warm_all" "$warm_floor" "$warm_safe")
road "plain game data [mean $(road_mean "${plain_only[@]}")]" "${base[@]}" "${one[@]}" "${plain_only[@]}"
road "keyed game data [mean $(road_mean --keyed 1000 --joins 0 --replies 0)]" "${base[@]}" \
  "${one[@]}" --keyed 1000 --joins 0 --replies 0
road "reply (REQ 2 to 4) [mean $(road_mean --keyed 0 --joins 0 --replies 1000)]" "${base[@]}" \
  "${one[@]}" --keyed 0 --joins 0 --replies 1000
road "join request, flags 01 [mean $(road_mean "${join_args[@]}" --req-flags 01)]" "${base[@]}" \
  "${one[@]}" "${join_args[@]}" --req-flags 01
road "join request, flags 00 [mean $(road_mean "${join_args[@]}" --req-flags 00)]" "${base[@]}" \
  "${one[@]}" "${join_args[@]}" --req-flags 00
road "join request, flags 11, node added" "${base[@]}" "${one[@]}" "${join_args[@]}" --req-flags 11
one_join=("$WORK/one-join.txt" "$(total_calls "$WORK/last-road.txt")"
  "$(total_calls "$WORK/last-road-f.txt")" "$(total_calls "$WORK/last-road-floor.txt")"
  "$(total_calls "$WORK/last-road-safe.txt")")
cp "$WORK/last-road.txt" "$WORK/one-join.txt"
road "join request, flags 11, node listed already" "${one_join[@]}" \
  --packets 2 --warm-up 1 "${join_args[@]}" --req-flags 11
road "join request, flags 11, type in lower case, node added" "${base[@]}" "${one[@]}" \
  "${join_args[@]}" --req-flags 11 --lower-type 1
one_join=("$WORK/one-join-lower.txt" "$(total_calls "$WORK/last-road.txt")"
  "$(total_calls "$WORK/last-road-f.txt")" "$(total_calls "$WORK/last-road-floor.txt")"
  "$(total_calls "$WORK/last-road-safe.txt")")
cp "$WORK/last-road.txt" "$WORK/one-join-lower.txt"
road "join request, flags 11, type in lower case, listed already" "${one_join[@]}" \
  --packets 2 --warm-up 1 "${join_args[@]}" --req-flags 11 --lower-type 1
echo
echo "Empty run (start and end of a run): $empty_own calls."
# Over a long run the records of each game cross page boundaries: each that
# does costs the note of a long entry.
per_packet() {
  local program=$1 dir
  dir=$(fresh_node --packets 10000 "${plain_only[@]}")
  strace_table "$dir" "$WORK/long.txt" "" "$program" "${receive_args[@]}"
  reset_node "$dir"
  rm -f "$dir/inbound.pkt"
  : >"$dir/inbound.pkt"
  strace_table "$dir" "$WORK/long-empty.txt" "" "$program" "${receive_args[@]}"
  awk -v c="$(total_calls "$WORK/long.txt")" -v e="$(total_calls "$WORK/long-empty.txt")" \
    'BEGIN { printf "%.2f", (c - e) / 10000 }'
  rm -rf "$dir"
}
echo "Plain game data over 10000 packets (100 games): $(per_packet "$TOLVAR") calls per packet;"
echo "the floor program $(per_packet "$FLOOR"), the floor with safety $(per_packet "$SAFE")."
echo

# ---------------------------------------------------------------- 3. registry
echo "## Receive mode against the size of the registry"
echo
echo "10000 plain packets, each for a game drawn evenly from the registry; $PAIRS rounds"
echo "with both floors on the same registry."
echo
echo "| games | Games.xtr bytes | µs/packet | floor µs/packet | wall ratio | spread | user ratio | spread | safe floor µs/packet | wall ratio | spread | user ratio |"
echo "|---:|---:|---:|---:|---:|---|---:|---|---:|---:|---|---:|"
for r in 10 100 1000 10000; do
  a_dir=$(fresh_node --packets 10000 --games "$r" "${plain_only[@]}")
  b_dir=$(fresh_node --packets 10000 --games "$r" "${plain_only[@]}")
  c_dir=$(fresh_node --packets 10000 --games "$r" "${plain_only[@]}")
  side_a() { one_run "$a_dir" "$TOLVAR" "${receive_args[@]}"; }
  side_b() { one_run "$b_dir" "$FLOOR" "${receive_args[@]}"; }
  side_c() { one_run "$c_dir" "$SAFE" "${receive_args[@]}"; }
  paired "$WORK/registry-$r.txt" "$PAIRS" 3
  f=$WORK/registry-$r.txt
  printf "| %d | %d | %.1f | %.1f | %s | %s | %s | %s | %.1f | %s | %s | %s |\n" "$r" \
    "$(stat -c %s "$a_dir/data/Games.xtr")" \
    "$(awk -v w="$(column_median "$f" 1)" 'BEGIN { print w / 10000 * 1e6 }')" \
    "$(awk -v w="$(column_median "$f" 5)" 'BEGIN { print w / 10000 * 1e6 }')" \
    "$(ratio_median "$f" 1 5)" "$(ratio_spread "$f" 1 5)" "$(ratio_median "$f" 2 6)" "$(ratio_spread "$f" 2 6)" \
    "$(awk -v w="$(column_median "$f" 9)" 'BEGIN { print w / 10000 * 1e6 }')" \
    "$(ratio_median "$f" 1 9)" "$(ratio_spread "$f" 1 9)" "$(ratio_median "$f" 2 10)"
  rm -rf "$a_dir" "$b_dir" "$c_dir"
done
echo

# ---------------------------------------------------------------- 4. case
echo "## Join requests whose type arrives in another case than the list's name"
echo
echo "500 join requests (flags 11, one node: added once, then listed already) in a"
echo "network directory of 10000 other files; $SHORT_PAIRS pairs, the type in lower case"
echo "then the same requests with the type in the list's own case."
echo
echo "| type | ms per run | ratio | spread |"
echo "|---|---:|---:|---|"
case_args=(--packets 500 "${join_args[@]}" --req-flags 11 --net-files 10000)
a_dir=$(fresh_node "${case_args[@]}" --lower-type 1)
b_dir=$(fresh_node "${case_args[@]}")
side_a() { one_run "$a_dir" "$TOLVAR" "${receive_args[@]}"; }
side_b() { one_run "$b_dir" "$TOLVAR" "${receive_args[@]}"; }
paired "$WORK/case.txt" "$SHORT_PAIRS"
printf "| lower case (t000001) | %.2f | %s | %s |\n" "$(awk -v w="$(column_median "$WORK/case.txt" 1)" 'BEGIN { print w * 1e3 }')" \
  "$(ratio_median "$WORK/case.txt" 1 5)" "$(ratio_spread "$WORK/case.txt" 1 5)"
printf "| the list's own (T000001) | %.2f | 1 | |\n" "$(awk -v w="$(column_median "$WORK/case.txt" 5)" 'BEGIN { print w * 1e3 }')"
rm -rf "$a_dir" "$b_dir"
echo

# ---------------------------------------------------------------- 5. lists
echo "## Long systems lists against the floor program"
echo
echo "| run | ms | floor ms | wall ratio | spread | user ratio | spread | safe floor ms | wall ratio | spread | rounds |"
echo "|---|---:|---:|---:|---|---:|---|---:|---:|---|---:|"
list_row() {
  local name=$1 f=$2 n=$3
  printf "| %s | %.2f | %.2f | %s | %s | %s | %s | %.2f | %s | %s | %d |\n" "$name" \
    "$(awk -v w="$(column_median "$f" 1)" 'BEGIN { print w * 1e3 }')" \
    "$(awk -v w="$(column_median "$f" 5)" 'BEGIN { print w * 1e3 }')" \
    "$(ratio_median "$f" 1 5)" "$(ratio_spread "$f" 1 5)" "$(ratio_median "$f" 2 6)" "$(ratio_spread "$f" 2 6)" \
    "$(awk -v w="$(column_median "$f" 9)" 'BEGIN { print w * 1e3 }')" \
    "$(ratio_median "$f" 1 9)" "$(ratio_spread "$f" 1 9)" "$n"
}
# One row: a run in three copies of the node that `tolvar-bench-gen` makes
# from the words before "--", by tolvar and by both floors, with the words
# after "--".
list_comparison() {
  local name=$1 f=$2 n=$3 node_args=() run_args=()
  shift 3
  while [ "$1" != -- ]; do node_args+=("$1"); shift; done
  shift
  run_args=("$@")
  a_dir=$(fresh_node "${node_args[@]}")
  b_dir=$(fresh_node "${node_args[@]}")
  c_dir=$(fresh_node "${node_args[@]}")
  side_a() { one_run "$a_dir" "$TOLVAR" "${run_args[@]}"; }
  side_b() { one_run "$b_dir" "$FLOOR" "${run_args[@]}"; }
  side_c() { one_run "$c_dir" "$SAFE" "${run_args[@]}"; }
  paired "$f" "$n" 3
  list_row "$name" "$f" "$n"
  rm -rf "$a_dir" "$b_dir" "$c_dir"
}
list_comparison "1000 joins on a 100000-node list (one added, then listed already)" \
  "$WORK/big-join.txt" "$PAIRS" \
  --packets 1000 --keyed 0 --replies 0 --joins 1000 --only-game 1 --req-flags 11 \
  --from-node 65000 --list-nodes 100000 -- "${receive_args[@]}"
list_comparison "broadcast to 60000 nodes" "$WORK/broadcast.txt" "$SHORT_PAIRS" \
  --packets 0 --list-nodes 60000 -- /S /IG000001 /YT000001 /Fupdate.txt
echo

# ---------------------------------------------------------------- 6. send
echo "## Send mode"
echo
echo "A keyed update against a plain update followed by one start of the same codec"
echo "(GEN7.EXE, a link to /bin/true, with the argument P1.XXX), and each send run"
echo "against a start of /bin/true; $SHORT_PAIRS pairs, medians."
echo
echo "| send run | wall ms | against | its wall ms | ratio | spread | syscalls own | with children |"
echo "|---|---:|---|---:|---:|---|---:|---:|"
send_node=$(fresh_node --packets 0)
keyed=(/S /T20 /IG000001 /YT000001 /Fupdate.txt /C7)
plain=(/S /T20 /IG000001 /YT000001 /Fupdate.txt)
side_a() { one_run "$send_node" "$TOLVAR" "${keyed[@]}"; }
side_b() {
  local p c
  p=$(one_run "$send_node" "$TOLVAR" "${plain[@]}")
  c=$(cd "$send_node" && "${PIN[@]}" "$RUN" -- ./GEN7.EXE P1.XXX)
  read -r pw pu ps pr <<<"$p"
  awk -v pw="$pw" -v pu="$pu" -v ps="$ps" -v pr="$pr" -v cw="$(field "$c" wall_median_s)" \
    -v cu="$(field "$c" user_mean_s)" -v cs="$(field "$c" sys_mean_s)" \
    'BEGIN { printf "%.6f %.6f %.6f %d\n", pw + cw, pu + cu, ps + cs, pr }'
}
paired "$WORK/keyed.txt" "$SHORT_PAIRS"
send_calls() {
  reset_node "$send_node"
  strace_table "$send_node" "$WORK/send.txt" "" "$TOLVAR" "$@"
  reset_node "$send_node"
  strace_table "$send_node" "$WORK/send-f.txt" -f "$TOLVAR" "$@"
  echo "$(total_calls "$WORK/send.txt") $(total_calls "$WORK/send-f.txt")"
}
read -r own all <<<"$(send_calls "${keyed[@]}")"
printf "| keyed update to one node | %.3f | plain update + GEN7.EXE | %.3f | %s | %s | %d | %d |\n" \
  "$(awk -v w="$(column_median "$WORK/keyed.txt" 1)" 'BEGIN { print w * 1e3 }')" \
  "$(awk -v w="$(column_median "$WORK/keyed.txt" 5)" 'BEGIN { print w * 1e3 }')" \
  "$(ratio_median "$WORK/keyed.txt" 1 5)" "$(ratio_spread "$WORK/keyed.txt" 1 5)" "$own" "$all"
true_run() { "${PIN[@]}" "$RUN" -- /bin/true | { read -r line; echo "$(field "$line" wall_median_s) $(field "$line" user_mean_s) $(field "$line" sys_mean_s) $(field "$line" maxrss_kib)"; }; }
send_case() {
  local name=$1
  shift
  local args=("$@")
  side_a() { one_run "$send_node" "$TOLVAR" "${args[@]}"; }
  side_b() { true_run; }
  paired "$WORK/send-case.txt" "$SHORT_PAIRS"
  read -r own all <<<"$(send_calls "${args[@]}")"
  printf "| %s | %.3f | /bin/true | %.3f | %s | %s | %d | %d |\n" "$name" \
    "$(awk -v w="$(column_median "$WORK/send-case.txt" 1)" 'BEGIN { print w * 1e3 }')" \
    "$(awk -v w="$(column_median "$WORK/send-case.txt" 5)" 'BEGIN { print w * 1e3 }')" \
    "$(ratio_median "$WORK/send-case.txt" 1 5)" "$(ratio_spread "$WORK/send-case.txt" 1 5)" "$own" "$all"
}
send_case "update to one node" "${plain[@]}"
send_case "keyed update to one node" "${keyed[@]}"
send_case "broadcast to 20 nodes" /S /IG000001 /YT000001 /Fupdate.txt
send_case "join request" /S /R /T20 /IG000001 /YT000001
strace -c -o "$WORK/true.txt" /bin/true
echo
echo "/bin/true alone makes $(total_calls "$WORK/true.txt") system calls."
echo

# ---------------------------------------------------------------- 7. memory
echo "## Peak resident memory on hostile inputs"
echo
echo "| run | peak RSS KiB | over the empty run KiB | exit status |"
echo "|---|---:|---:|---:|"
rss_of() {
  local dir=$1
  shift
  local line
  line=$(cd "$dir" && "$RUN" -- "$@") || true
  echo "$(field "$line" maxrss_kib) $(field "$line" failed)"
}
status_of() { (cd "$1" && shift && "$@" >/dev/null 2>&1; echo $?) || true; }
empty_rss=$(rss_of "$empty" "$TOLVAR" "${receive_args[@]}" | cut -d' ' -f1)
echo "| empty inbound file | $empty_rss | 0 | $(status_of "$empty" "$TOLVAR" "${receive_args[@]}") |"
hostile_row() {
  local name=$1 dir=$2
  shift 2
  local rss
  rss=$(rss_of "$dir" "$@" | cut -d' ' -f1)
  reset_node "$dir"
  echo "| $name | $rss | $((rss - empty_rss)) | $(status_of "$dir" "$@") |"
}
for body in $(((1 << 31) - 24)) $(((1 << 32) - 1)); do
  dir=$(fresh_node --hostile-body "$body" --hostile-size $((1 << 31)))
  hostile_row "2 GiB sparse inbound file, one packet of body_length $body" "$dir" "$TOLVAR" "${receive_args[@]}"
  rm -rf "$dir"
done
# Codecs that write 1 GiB back into the work file.
big_codec() {
  rm -f "$1"
  printf '#!/bin/sh\nhead -c 1073741824 /dev/zero | tr "\\000" A > "$1"\n' >"$1"
  chmod +x "$1"
}
dir=$(fresh_node --packets 1 --keyed 1000 --joins 0 --replies 0)
big_codec "$dir/GDE7.EXE"
hostile_row "a keyed packet whose decoder writes 1 GiB back" "$dir" "$TOLVAR" "${receive_args[@]}"
big_codec "$dir/GEN7.EXE"
hostile_row "a keyed send whose encoder writes 1 GiB back" "$dir" "$TOLVAR" "${keyed[@]}"
rm -rf "$dir"

# ---------------------------------------------------------------- 8. journal
echo
echo "## The journal of events (10000 plain packets)"
echo
echo "$PAIRS rounds: tolvar with its journal, tolvar without one, the floor program."
echo
a_dir=$(fresh_node --packets 10000 "${plain_only[@]}")
b_dir=$(fresh_node --packets 10000 "${plain_only[@]}")
c_dir=$(fresh_node --packets 10000 "${plain_only[@]}")
rm -rf "$b_dir/data/TOLVAR"
: >"$b_dir/data/TOLVAR"
side_a() { one_run "$a_dir" "$TOLVAR" "${receive_args[@]}"; }
side_b() { one_run "$b_dir" "$TOLVAR" "${receive_args[@]}"; }
side_c() { one_run "$c_dir" "$FLOOR" "${receive_args[@]}"; }
paired "$WORK/journal.txt" "$PAIRS" 3
f=$WORK/journal.txt
echo "| run | wall s | user s | sys s | wall / floor | spread | wall / without journal | spread |"
echo "|---|---:|---:|---:|---:|---|---:|---|"
printf "| with its journal | %.3f | %.3f | %.3f | %s | %s | %s | %s |\n" "$(column_median "$f" 1)" \
  "$(column_median "$f" 2)" "$(column_median "$f" 3)" "$(ratio_median "$f" 1 9)" \
  "$(ratio_spread "$f" 1 9)" "$(ratio_median "$f" 1 5)" "$(ratio_spread "$f" 1 5)"
printf "| without a journal | %.3f | %.3f | %.3f | %s | %s | — | — |\n" "$(column_median "$f" 5)" \
  "$(column_median "$f" 6)" "$(column_median "$f" 7)" "$(ratio_median "$f" 5 9)" "$(ratio_spread "$f" 5 9)"
printf "| the floor program | %.3f | %.3f | %.3f | — | — | — | — |\n" "$(column_median "$f" 9)" \
  "$(column_median "$f" 10)" "$(column_median "$f" 11)"
rm -rf "$a_dir" "$b_dir" "$c_dir"

flush_section
floors_section
scale_section
roads_section
