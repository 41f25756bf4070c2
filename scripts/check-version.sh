#!/usr/bin/env bash
# Fails when the packages or the manual pages name another version than the
# one of CMake's project(), which the build hands to the code.
#
# usage: scripts/check-version.sh VERSION     (as project() sets it, e.g. 1.00)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: $0 VERSION" >&2; exit 2; }
version=$1
status=0

# The newest entry of the changelog: "tolvar (VERSION) ..." or, for a
# packaging revision, "tolvar (VERSION-N) ...".
packaged=$(head -n 1 debian/changelog | sed -nE 's/^tolvar \(([^)-]+)(-[^)]*)?\).*/\1/p')
if [ "$packaged" != "$version" ]; then
  echo "debian/changelog is at version '${packaged}', CMakeLists.txt at $version" >&2
  status=1
fi

for page in docs/*.1; do
  if ! grep -q "^\.TH .* \"Tolvar v$version\" " "$page"; then
    echo "$page does not name Tolvar v$version in its .TH line" >&2
    status=1
  fi
done
exit $status
