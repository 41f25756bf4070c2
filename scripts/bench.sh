#!/usr/bin/env bash
# Measures what a tolvar run costs and prints the figures as Markdown tables:
#
#   1. receive mode over N packets (default N = 1000, 10000, 100000): wall
#      time, packets per second, user and system CPU, peak resident memory,
#      and system calls per packet (strace -c -f);
#   2. the system calls of each road through receive mode, one packet of each
#      kind, with the calls that make up the difference;
#   3. receive time against the size of the game registry;
#   4. send mode: one run of each kind against a start of /bin/true, both
#      measured alternately in the same stretch of time, and its system calls.
#
# usage: scripts/bench.sh [BUILD_DIR] [N...]
#
# BUILD_DIR defaults to build/ (configure it with RelWithDebInfo and without
# sanitizers, as `cmake --workflow --preset default` does). The node
# directories are made by tolvar-bench-gen in a fresh folder under /tmp and
# removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build}
[ $# -gt 0 ] && shift
if [ $# -gt 0 ]; then SIZES=("$@"); else SIZES=(1000 10000 100000); fi

cmake --build "$BUILD" --target tolvar tolvar-bench-gen tolvar-bench-run >/dev/null
TOLVAR=$(realpath "$BUILD/tolvar")
GEN=$(realpath "$BUILD/bench/tolvar-bench-gen")
RUN=$(realpath "$BUILD/bench/tolvar-bench-run")
command -v strace >/dev/null || { echo "bench.sh: strace is needed" >&2; exit 2; }

WORK=$(mktemp -d /tmp/tolvar-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# A fresh node directory; prints its path. Arguments go to the generator.
fresh_node() {
  local dir
  dir=$(mktemp -u "$WORK/node.XXXXXX")
  "$GEN" "$dir" "$@" >/dev/null
  echo "$dir"
}

# The value of KEY in a line of key=value pairs.
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }

# Runs tolvar under strace -c in DIR; writes the per-call table to FILE.
# FOLLOW is -f to count the codec programs' calls too, or empty.
strace_table() {
  local dir=$1 file=$2 follow=$3
  shift 3
  (cd "$dir" && strace -c $follow -o "$file" "$TOLVAR" "$@" >/dev/null 2>&1) || true
}

total_calls() { awk '$NF == "total" { print $4 }' "$1"; }

# "name count" for every call in a strace -c table.
per_call() { awk '/^-/ { body = 1; next } body && $NF != "total" && NF >= 5 { print $NF, $4 }' "$1"; }

# The calls of table B beyond those of table A, as "name+count ...".
call_difference() {
  awk 'NR == FNR { base[$1] = $2; next } { d = $2 - base[$1]; if (d != 0) printf "%s%+d ", $1, d }' \
    <(per_call "$1") <(per_call "$2")
}

receive_args=(inbound.pkt .0)
plain_only=(--keyed 0 --joins 0 --replies 0)

echo "# Tolvar benchmark, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) CPUs, $(uname -r)"
echo
echo "Default mix per thousand packets: 10 keyed game data, 20 join requests, 20 replies,"
echo "the rest plain game data of 32 to 512 bytes; 100 games in the registry."
echo

# ---------------------------------------------------------------- 1. scaling
empty=$(fresh_node --packets 0)
strace_table "$empty" "$WORK/empty-f.txt" -f "${receive_args[@]}"
empty_calls=$(total_calls "$WORK/empty-f.txt")

echo "## Receive mode against the number of packets"
echo
echo "| packets | wall s | packets/s | user s | sys s | user/wall | peak RSS KiB | syscalls/packet |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
declare -A wall rss
for n in "${SIZES[@]}"; do
  dir=$(fresh_node --packets "$n")
  line=$("$RUN" --dir "$dir" -- "$TOLVAR" "${receive_args[@]}")
  wall[$n]=$(field "$line" wall_median_s)
  rss[$n]=$(field "$line" maxrss_kib)
  user=$(field "$line" user_mean_s)
  sys=$(field "$line" sys_mean_s)
  dir=$(fresh_node --packets "$n")
  strace_table "$dir" "$WORK/scale-$n.txt" -f "${receive_args[@]}"
  calls=$(total_calls "$WORK/scale-$n.txt")
  awk -v n="$n" -v w="${wall[$n]}" -v u="$user" -v s="$sys" -v r="${rss[$n]}" \
      -v c="$calls" -v e="$empty_calls" 'BEGIN {
    printf "| %d | %.3f | %.0f | %.3f | %.3f | %.2f | %d | %.2f |\n", n, w, n / w, u, s, u / w, r, (c - e) / n }'
done
echo
first=${SIZES[0]}
last=${SIZES[${#SIZES[@]}-1]}
echo "Peak RSS from $first to $last packets: $(printf '%+d' $(( ${rss[$last]} - ${rss[$first]} ))) KiB."
if [ -n "${wall[10000]:-}" ] && [ -n "${wall[100000]:-}" ]; then
  awk -v a="${wall[10000]}" -v b="${wall[100000]}" \
      'BEGIN { printf "Wall time of 100000 packets over 10000: %.2f.\n", b / a }'
fi
echo "System calls of a run with an empty inbound file (start and end of a run): $empty_calls."
echo

# ---------------------------------------------------------------- 2. roads
echo "## System calls of each road through receive mode"
echo
echo "A run of one warm-up packet (plain game data, which takes the run's one-off"
echo "costs) and one packet of the kind, less the run of the warm-up packet alone;"
echo "in brackets the mean over 1000 packets of the kind, less the empty run."
echo "Own: tolvar alone; with children: strace -f, the codec program included."
echo
echo "| road | own | with children | calls beyond the warm-up run (own) |"
echo "|---|---:|---:|---|"
strace_table "$empty" "$WORK/empty.txt" "" "${receive_args[@]}"
empty_own=$(total_calls "$WORK/empty.txt")
warm=$(fresh_node --packets 0 --warm-up 1)
strace_table "$warm" "$WORK/warm.txt" "" "${receive_args[@]}"
strace_table "$warm" "$WORK/warm-f.txt" -f "${receive_args[@]}"
warm_own=$(total_calls "$WORK/warm.txt")
warm_all=$(total_calls "$WORK/warm-f.txt")

road() {
  local name=$1 base_table=$2 base_own=$3 base_all=$4
  shift 4
  local dir
  dir=$(fresh_node "$@")
  strace_table "$dir" "$WORK/road.txt" "" "${receive_args[@]}"
  dir=$(fresh_node "$@")
  strace_table "$dir" "$WORK/road-f.txt" -f "${receive_args[@]}"
  local own all
  own=$(( $(total_calls "$WORK/road.txt") - base_own ))
  all=$(( $(total_calls "$WORK/road-f.txt") - base_all ))
  echo "| $name | $own | $all | $(call_difference "$base_table" "$WORK/road.txt") |"
  cp "$WORK/road.txt" "$WORK/last-road.txt"
}

road_mean() {
  local dir
  dir=$(fresh_node --packets 1000 "$@")
  strace_table "$dir" "$WORK/mean.txt" "" "${receive_args[@]}"
  awk -v c="$(total_calls "$WORK/mean.txt")" -v e="$empty_own" 'BEGIN { printf "%.2f", (c - e) / 1000 }'
}

join_args=(--keyed 0 --replies 0 --joins 1000 --only-game 1 --from-node 300)
one=(--packets 1 --warm-up 1)
road "plain game data [mean $(road_mean "${plain_only[@]}")]" "$WORK/warm.txt" "$warm_own" "$warm_all" \
  "${one[@]}" "${plain_only[@]}"
road "keyed game data [mean $(road_mean --keyed 1000 --joins 0 --replies 0)]" "$WORK/warm.txt" "$warm_own" "$warm_all" \
  "${one[@]}" --keyed 1000 --joins 0 --replies 0
road "reply (REQ 2 to 4) [mean $(road_mean --keyed 0 --joins 0 --replies 1000)]" "$WORK/warm.txt" "$warm_own" "$warm_all" \
  "${one[@]}" --keyed 0 --joins 0 --replies 1000
road "join request, flags 01 [mean $(road_mean "${join_args[@]}" --req-flags 01)]" "$WORK/warm.txt" "$warm_own" "$warm_all" \
  "${one[@]}" "${join_args[@]}" --req-flags 01
road "join request, flags 00 [mean $(road_mean "${join_args[@]}" --req-flags 00)]" "$WORK/warm.txt" "$warm_own" "$warm_all" \
  "${one[@]}" "${join_args[@]}" --req-flags 00
road "join request, flags 11, granted" "$WORK/warm.txt" "$warm_own" "$warm_all" \
  "${one[@]}" "${join_args[@]}" --req-flags 11
one_join_table="$WORK/last-road.txt.11"
cp "$WORK/last-road.txt" "$one_join_table"
one_join_own=$(total_calls "$one_join_table")
dir=$(fresh_node "${one[@]}" "${join_args[@]}" --req-flags 11)
strace_table "$dir" "$WORK/one-join-f.txt" -f "${receive_args[@]}"
road "join request, flags 11, second from the same node" "$one_join_table" "$one_join_own" \
  "$(total_calls "$WORK/one-join-f.txt")" --packets 2 --warm-up 1 "${join_args[@]}" --req-flags 11
echo

# ---------------------------------------------------------------- 3. registry
echo "## Receive mode against the size of the registry"
echo
echo "10000 plain game-data packets, each for a game drawn evenly from the registry."
echo
echo "| games | Games.xtr bytes | wall s | user s | sys s | user/wall | µs/packet |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
for r in 10 100 1000 10000; do
  dir=$(fresh_node --packets 10000 --games "$r" "${plain_only[@]}")
  bytes=$(stat -c %s "$dir/data/Games.xtr")
  line=$("$RUN" --dir "$dir" -- "$TOLVAR" "${receive_args[@]}")
  awk -v r="$r" -v b="$bytes" -v w="$(field "$line" wall_median_s)" -v u="$(field "$line" user_mean_s)" \
      -v s="$(field "$line" sys_mean_s)" 'BEGIN {
    printf "| %d | %d | %.3f | %.3f | %.3f | %.2f | %.1f |\n", r, b, w, u, s, u / w, w / 10000 * 1e6 }'
done
echo

# ---------------------------------------------------------------- 4. send
echo "## Send mode against a start of /bin/true"
echo
echo "200 runs of each, alternating with 200 starts of /bin/true; medians."
echo
echo "| send run | wall ms | /bin/true ms | ratio | user ms | sys ms | peak RSS KiB | syscalls own | with children |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
send_node=$(fresh_node --packets 0)
strace -c -o "$WORK/true.txt" /bin/true
true_calls=$(total_calls "$WORK/true.txt")
send_case() {
  local name=$1
  shift
  local line own all
  line=$("$RUN" --dir "$send_node" --repeat 200 --baseline /bin/true -- "$TOLVAR" /S "$@")
  strace_table "$send_node" "$WORK/send.txt" "" /S "$@"
  strace_table "$send_node" "$WORK/send-f.txt" -f /S "$@"
  own=$(total_calls "$WORK/send.txt")
  all=$(total_calls "$WORK/send-f.txt")
  awk -v name="$name" -v w="$(field "$line" wall_median_s)" -v b="$(field "$line" base_wall_median_s)" \
      -v ratio="$(field "$line" ratio_median)" -v u="$(field "$line" user_mean_s)" \
      -v s="$(field "$line" sys_mean_s)" -v r="$(field "$line" maxrss_kib)" -v o="$own" -v a="$all" 'BEGIN {
    printf "| %s | %.3f | %.3f | %.2f | %.3f | %.3f | %d | %d | %d |\n", name, w * 1e3, b * 1e3, ratio, u * 1e3, s * 1e3, r, o, a }'
}
send_case "update to one node" /T20 /IG000001 /YT000001 /Fupdate.txt
send_case "keyed update to one node" /T20 /IG000001 /YT000001 /Fupdate.txt /C7
send_case "broadcast to 20 nodes" /IG000001 /YT000001 /Fupdate.txt
send_case "join request" /R /T20 /IG000001 /YT000001
echo
echo "/bin/true alone makes $true_calls system calls."
