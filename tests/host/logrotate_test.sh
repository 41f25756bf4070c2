#!/usr/bin/env bash
# The package's logrotate file, run by logrotate where it is installed, on a
# sandbox node's log: the rotation renames the log and makes a new one, and
# the next run's entries go to the new log while the renamed one keeps every
# entry written before, none lost and none twice.
#
#   logrotate_test.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
source=$1 build=$2
if ! command -v logrotate >/dev/null; then
  echo "logrotate: not installed here; not checked"
  exit 0
fi
work=$(mktemp -d /tmp/tolvar-logrotate.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "logrotate: $*" >&2; exit 1; }

"$build/tolvar-net" init "$work/net" 1 2 >/dev/null
"$build/tolvar-net" add-game "$work/net" --id NIM --type NIM --host 1 >/dev/null
log=$work/net/node2/log/NETDAT0.LOG
"$build/tolvar-net" send "$work/net" 2 -- /R /INIM /YNIM /T1 >/dev/null
before=$(cat "$log")
[ -n "$before" ] || fail "the send logged nothing"

# The package's stanza, for this sandbox's logs and this user.
me=$(id -un) group=$(id -gn)
sed -e "s|/var/log/tolvar/\*/NETDAT0.LOG|$work/net/node*/log/NETDAT0.LOG|" \
    -e "s|su tolvar tolvar|su $me $group|" -e "s|create 0640 tolvar tolvar|create 0640 $me $group|" \
    "$source/debian/tolvar.logrotate" >"$work/tolvar.conf"
grep -q "^$work/net/node\*/log/NETDAT0.LOG {" "$work/tolvar.conf" || fail "the stanza's path was not found"
grep -v "^#" "$work/tolvar.conf" | grep -qw copytruncate && fail "the stanza truncates the log in place"
logrotate -f -s "$work/state" "$work/tolvar.conf" || fail "logrotate failed"

[ "$(cat "$log.1")" = "$before" ] || fail "the rotated log does not hold what was logged before"
[ -f "$log" ] && [ ! -s "$log" ] || fail "no new, empty log was made"
"$build/tolvar-net" send "$work/net" 2 -- /R /INIM /YNIM /T1 >/dev/null
[ -s "$log" ] || fail "the next run did not log into the new file"
[ "$(cat "$log.1")" = "$before" ] || fail "the next run wrote into the rotated log"
echo "logrotate: rotated, and the next run logged into the new file"
