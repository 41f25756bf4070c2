#!/usr/bin/env bash
# Checks that the floor program writes what tolvar writes: two node folders
# made alike by tolvar-bench-gen, tolvar run in one and tolvar-bench-floor in
# the other with the same arguments, then every file they wrote compared byte
# for byte: each game inbound file, the systems lists, the console output,
# the log (the start line's time of day apart) and P1.NET (each packet's
# sent_time apart, read through tolvar-dump).
#
# usage: bench/floor-identity.sh [--safe | --flushed | --full] BUILD_DIR PARENT_DIR "GEN ARGS" RUN ARGS...
#
# With --safe the floor with safety (tolvar-bench-floor-safe) is checked,
# with --flushed the floor with safety and the run's end
# (tolvar-bench-floor-flushed), with --full the full floor (the same with
# the caching and the journal's hash pass, tolvar-bench-floor-full).
#
# The two nodes go into a fresh folder under PARENT_DIR (short: the node's
# paths must fit the fields of CONFIG.DAT), left behind for a look when the
# check fails and removed when it passes. Exits 0 when the files are alike,
# 1 when they differ (naming the files), 2 on a usage error.
set -euo pipefail

FLOOR_NAME=tolvar-bench-floor
if [ "${1:-}" = --safe ]; then
  FLOOR_NAME=tolvar-bench-floor-safe
  shift
elif [ "${1:-}" = --flushed ]; then
  FLOOR_NAME=tolvar-bench-floor-flushed
  shift
elif [ "${1:-}" = --full ]; then
  FLOOR_NAME=tolvar-bench-floor-full
  shift
fi
[ $# -ge 4 ] || { echo "usage: $0 BUILD_DIR PARENT_DIR \"GEN ARGS\" RUN ARGS..." >&2; exit 2; }
BUILD=$(realpath "$1")
WORK=$(mktemp -d "$(realpath "$2")/floor-identity.XXXXXX")
read -r -a gen_args <<<"$3"
shift 3

for who in tolvar floor; do
  "$BUILD/bench/tolvar-bench-gen" "$WORK/$who" "${gen_args[@]}" >/dev/null
done
# The console is standard output; what tolvar tells a person in detail goes
# to standard error, which the floor program has no need to copy.
(cd "$WORK/tolvar" && "$BUILD/tolvar" "$@" >console.txt 2>errors.txt) || true
(cd "$WORK/floor" && "$BUILD/bench/$FLOOR_NAME" "$@" >console.txt 2>errors.txt) || {
  echo "floor-identity: the floor program refused the run (in $WORK):" >&2
  tail -n 2 "$WORK/floor/console.txt" "$WORK/floor/errors.txt" >&2
  exit 1
}

# The start line's time of day and a packet's sent_time differ by when each
# program ran; nothing else may.
same_time_line() { sed -E 's/^(#Tolvarix: v[^ ]+) [ 0-9]{2}:[0-9]{2}\.[0-9]{2}\r$/\1 TIME\r/'; }
same_sent_time() {
  "$BUILD/tolvar-dump" --json "$1" |
    sed -E -e 's/"sent_time":[0-9]+,"sent_date":"[^"]*"/"sent_time":T/' -e 's/"file":"[^"]*"//'
}

differ=0
compare() {
  local name=$1 a=$2 b=$3
  if ! cmp -s "$a" "$b"; then
    echo "floor-identity: $name differs" >&2
    differ=1
  fi
}
compare "console output" "$WORK/tolvar/console.txt" "$WORK/floor/console.txt"
compare "log" <(same_time_line <"$WORK/tolvar/log/NETDAT0.LOG") \
  <(same_time_line <"$WORK/floor/log/NETDAT0.LOG")
# Only the files the floor program writes: tolvar's own (its progress) are
# gone by the end of a run that finished, and the notes of long entries
# (<file>.appending) are bookkeeping that no other program reads.
for dir in games net; do
  for file in "$WORK/tolvar/$dir"/* "$WORK/floor/$dir"/*; do
    [ -e "$file" ] || continue
    case $file in *.appending) continue ;; esac
    name=${file#"$WORK"/*/}
    [ -e "$WORK/tolvar/$name" ] && [ -e "$WORK/floor/$name" ] ||
      { echo "floor-identity: $name is written by one program only" >&2; differ=1; continue; }
  done
  for file in "$WORK/tolvar/$dir"/*; do
    [ -e "$file" ] || continue
    case $file in *.appending) continue ;; esac
    name=${file#"$WORK"/tolvar/}
    [ -e "$WORK/floor/$name" ] || continue
    if [ "$(basename "$name")" = P1.NET ]; then
      compare "$name" <(same_sent_time "$file") <(same_sent_time "$WORK/floor/$name")
      compare "$name (length)" <(stat -c %s "$file") <(stat -c %s "$WORK/floor/$name")
    else
      compare "$name" "$file" "$WORK/floor/$name"
    fi
  done
done
[ "$differ" -eq 0 ] || { echo "floor-identity: the two nodes are in $WORK" >&2; exit 1; }
rm -rf "$WORK"
