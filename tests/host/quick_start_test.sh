#!/usr/bin/env bash
# Runs the quick start of docs/hosting.md as it is written, with its folders
# in a temporary one and the programs of a build: two nodes in separate
# folders, a shared folder for the transport, receive runs started by the
# units' own command, and a round of the example game. Then the exit-status
# table, through the command of tolvar-receive@.service as the unit runs it:
# a file that cannot be received is kept for a retry, set aside after its
# last attempt, and received and removed once the node is mended.
#
# With --installed, the programs, the module, the Python example and the
# units are the ones under PREFIX (the packages, installed or unpacked into a
# folder); with --c-example as well, the game is the C example, built from
# its installed sources against the installed library.
#
#   quick_start_test.sh SOURCE-DIR BUILD-DIR
#   quick_start_test.sh --installed PREFIX SOURCE-DIR [--c-example]
set -euo pipefail
work=$(mktemp -d /tmp/tolvar-quick-start.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "quick start: $*" >&2; exit 1; }

if [ "$1" = --installed ]; then
  prefix=$2 source=$3 example=${4:-}
  bin=$prefix/bin
  library=$(find "$prefix"/lib* -maxdepth 2 -name libtolvar.so.1 2>/dev/null | head -1)
  [ -n "$library" ] || fail "no libtolvar.so.1 under $prefix"
  export PATH=$bin:$PATH PYTHONPATH=$prefix/lib/python3/dist-packages
  export LD_LIBRARY_PATH=$(dirname "$library")
  nim="python3 $prefix/share/doc/python3-tolvar/examples/nim.py"
  if [ "$example" = --c-example ]; then
    cmake -S "$prefix/share/doc/libtolvar-dev/examples/nim" -B "$work/nim" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/nim" >/dev/null
    nim=$work/nim/nim
  fi
  unit=
  for folder in "$prefix/lib/systemd/system" "$prefix/../lib/systemd/system"; do
    [ -f "$folder/tolvar-receive@.service" ] && unit=$folder/tolvar-receive@.service
  done
  [ -n "$unit" ] || fail "tolvar-receive@.service is not installed under $prefix"
else
  source=$1 bin=$2
  export PATH=$bin:$PATH PYTHONPATH=$source/python LD_LIBRARY_PATH=$bin/gamelib
  nim="python3 $source/examples/python/nim.py"
  unit=$source/debian/tolvar.tolvar-receive@.service
fi
root=$work/lib logs=$work/log shared=$work/shared

# The guide's block, its four settings pointed at the temporary folder.
sed -n '/^<!-- quick start -->$/,/^<!-- end of quick start -->$/p' "$source/docs/hosting.md" |
  sed '1,2d;$d' | sed '$d' |
  sed -e "s|^root=.*|root=$root|" -e "s|^logs=.*|logs=$logs|" -e "s|^shared=.*|shared=$shared|" \
      -e "s|^nim=.*|nim=\"$nim\"|" >"$work/quick-start.sh"
grep -q "^root=$root\$" "$work/quick-start.sh" || fail "the guide's block was not found"
(cd "$work" && bash -euo pipefail "$work/quick-start.sh") >"$work/out" 2>&1 ||
  { cat "$work/out" >&2; fail "the quick start failed"; }

grep -q '^node 2: node 1 won after 3 moves (1:3,2:1,1:3)$' "$work/out" ||
  { cat "$work/out" >&2; fail "the game did not end as the guide says"; }
cmp "$root/alpha/nim.state" "$root/beta/nim.state" || fail "the nodes disagree"
for node in alpha beta; do
  [ -z "$(ls -A "$root/$node/inbound")" ] || fail "$node's inbound folder is not empty"
  [ ! -e "$root/$node/retry" ] || fail "$node kept a file"
done

# The unit's command, as systemd runs it for the instance beta.
command=$(sed -n 's/^ExecStart=//p' "$unit")
command=${command//%i/beta}
command=${command//\$\{TOLVAR_NET\}/0}
command=${command//\$\{TOLVAR_ATTEMPTS\}/2}
command=${command//\/var\/lib\/tolvar/$root}
command=${command//\/usr\/bin\//$bin/}
read -r -a walk <<<"$command"
[ -x "${walk[0]}" ] || fail "the unit runs ${walk[0]}, which is not built"

printf 'TAKE 9 9 9' >"$root/alpha/move.txt"
(cd "$root/alpha" && tolvar /S /INIM /YNIM /T2 /Fmove.txt >/dev/null)
tolvar-net post "$root/alpha" "$shared" >/dev/null
mv "$root/beta/CONFIG.DAT" "$work/CONFIG.DAT"
mv "$shared"/node2/*.pkt "$root/beta/inbound/update.pkt"

status=0; (cd "$root/beta" && "${walk[@]}") >"$work/walk1" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a run that ended with status 1 gave the walk status $status"
[ -f "$root/beta/retry/update.pkt.failed-1" ] || { cat "$work/walk1"; fail "the file was not kept for a retry"; }
status=0; (cd "$root/beta" && "${walk[@]}") >"$work/walk2" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the second walk gave status $status"
[ -f "$root/beta/failed/update.pkt.failed-2" ] || { cat "$work/walk2"; fail "the file was not set aside"; }

mv "$work/CONFIG.DAT" "$root/beta/CONFIG.DAT"
mv "$root/beta/failed/update.pkt.failed-2" "$root/beta/inbound/update.pkt.failed-2"
(cd "$root/beta" && "${walk[@]}") >"$work/walk3" 2>&1 || { cat "$work/walk3"; fail "the mended node did not receive"; }
[ -z "$(ls -A "$root/beta/inbound")" ] || fail "the received file was not removed"
tolvar-take "$root/beta/games/NIM.IN" | grep -q 'TAKE 9 9 9' || fail "the update was not delivered"
echo "quick start ($nim): the round was played, and each status did what the table says"
