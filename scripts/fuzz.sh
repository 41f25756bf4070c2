#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each of them, in
# parallel, for a bounded time or a bounded number of inputs:
#
#   scripts/fuzz.sh              each target for 60 seconds
#   scripts/fuzz.sh 600          each target for 600 seconds
#   scripts/fuzz.sh --runs 3000  each target for 3000 inputs (the CI step)
#   scripts/fuzz.sh 600 fuzz_receive   one target only
#
# Each target starts from its seeds in fuzz/corpus/<target>/ and keeps what it
# finds in build-fuzz/corpus/<target>/. A crash, a sanitizer report or a
# broken invariant leaves the input in build-fuzz/artifacts/ and makes the
# script fail; build-fuzz/logs/<target>.log holds the fuzzer's report.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-fuzz

limit=(-max_total_time=60)
if [ "${1:-}" = "--runs" ]; then
  limit=(-runs="$2")
  shift 2
elif [ -n "${1:-}" ]; then
  limit=(-max_total_time="$1")
  shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_receive fuzz_tables fuzz_send_options fuzz_journal)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTOLVAR_FUZZ=ON -DTOLVAR_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" --target "${targets[@]}"

mkdir -p "$build/artifacts" "$build/logs"
declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  # The targets change into a scratch folder of their own, so every path
  # given to them is absolute.
  "$build/fuzz/$target" "${limit[@]}" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.log" | grep -o '[0-9]*$' || true)
    echo "$target: ${runs:-?} inputs, no crash and no broken invariant"
  else
    failed=1
    echo "$target: FAILED; the end of build-fuzz/logs/$target.log:" >&2
    tail -n 40 "$build/logs/$target.log" >&2
  fi
done
exit $failed
