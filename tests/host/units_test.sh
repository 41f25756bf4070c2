#!/usr/bin/env bash
# The package's units, checked by systemd-analyze where it is installed: an
# instance of each verifies without a word (an unknown or misspelt setting is
# reported, and fails the test), and the service's exposure stays at most
# 3.0 (30 on systemd-analyze's threshold scale). The programs they run are the build's, put where the units name them.
#
#   units_test.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
source=$1 build=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "units: no systemd-analyze here; not checked"
  exit 0
fi
work=$(mktemp -d /tmp/tolvar-units.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "units: $*" >&2; exit 1; }

for kind in service path timer; do
  sed "s|/usr/bin/|$build/|g" "$source/debian/tolvar.tolvar-receive@.$kind" >"$work/tolvar-receive@.$kind"
done
grep -q "^ExecStart=$build/tolvar-inbox " "$work/tolvar-receive@.service" || fail "no ExecStart of tolvar-inbox"
cd "$work"
report=$(systemd-analyze verify --man=no ./tolvar-receive@fido.service ./tolvar-receive@fido.path \
  ./tolvar-receive@fido.timer 2>&1) || fail "systemd-analyze verify failed: $report"
[ -z "$report" ] || fail "systemd-analyze verify reports: $report"
for setting in 'ProtectSystem=strict' 'NoNewPrivileges=yes' 'User=tolvar' \
               'ReadWritePaths=/var/lib/tolvar/%i /var/log/tolvar/%i'; do
  grep -qxF "$setting" "$work/tolvar-receive@.service" || fail "the service lacks $setting"
done
if systemd-analyze security --help 2>/dev/null | grep -q -- --offline; then
  systemd-analyze security --offline=yes --threshold=30 ./tolvar-receive@fido.service >"$work/security" 2>&1 ||
    { tail -3 "$work/security"; fail "the service's exposure is above 3.0"; }
  tail -n 1 "$work/security"
fi
echo "units: verified"
