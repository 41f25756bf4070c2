#!/usr/bin/env bash
# Builds the Debian packages the way Debian builds them (dpkg-buildpackage
# -us -uc -b, which runs the default test suite) out of a copy of the source
# tree, so that build/ and the tree itself stay as they are, and leaves the
# .deb, .buildinfo and .changes files and the build log in OUT. Then checks
# them: lintian must report no error and no warning; every package is
# unpacked with dpkg-deb -x into one temporary root, which must hold no path
# of the build; there the unpacked tolvar-net plays its demo with the
# unpacked tolvar and sample codecs, every tool tells its version, the
# example game is built against the unpacked libtolvar-dev and played, the
# Python example is played over the unpacked python3-tolvar, and the host's
# quick start runs with the unpacked programs, units and both examples: the
# autopkgtest scripts of debian/tests, pointed at the unpacked root.
#
#   scripts/package.sh OUT
#
# DEB_BUILD_OPTIONS is passed on (nocheck skips the test suite); the build
# uses as many jobs as there are processors.
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = -h ] || [ "$1" = --help ]; then
  echo "usage: scripts/package.sh OUT" >&2
  [ $# -eq 1 ] && exit 0
  exit 2
fi
tree=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
fail() { echo "package.sh: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/tolvar-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
source=$work/tolvar

# The copy holds what git tracks or would track, as it stands in the tree
# (edits not yet committed included), and nothing of any build folder.
mkdir "$source"
if git -C "$tree" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$tree" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done) | tar -C "$tree" --null -T - -cf - | tar -C "$source" -xf -
else
  tar -C "$tree" --exclude='./build*' --exclude=./debian/build -cf - . | tar -C "$source" -xf -
fi

echo "== dpkg-buildpackage -us -uc -b (log: $out/tolvar.build)"
if ! (cd "$source" && dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$out/tolvar.build" 2>&1; then
  tail -n 150 "$out/tolvar.build" >&2
  fail "the package build failed; the whole log is $out/tolvar.build"
fi
grep -E '^[0-9]+% tests passed|tests failed out of' "$out/tolvar.build" || true

changes=$(cd "$work" && ls ./*.changes)
changes=${changes#./}
# Every file the build made is named in its .changes file.
files=("$changes")
while read -r file; do files+=("$file"); done < <(
  sed -n '/^Files:/,/^[^ ]/{/^ /p}' "$work/$changes" | awk '{print $5}')
for file in "${files[@]}"; do mv -f "$work/$file" "$out/"; done
echo "== in $out:"
(cd "$out" && ls -l "${files[@]}")

echo "== lintian"
lintian --fail-on error,warning "$out/$changes" || fail "lintian reports an error or a warning"

root=$work/root
mkdir "$root"
for file in "${files[@]}"; do
  case $file in *.deb) dpkg-deb -x "$out/$file" "$root" ;; esac
done
if grep -rlF "$work" "$root"; then fail "the files above hold a path of the build"; fi

echo "== the unpacked tolvar-net demo"
bin=$root/usr/bin
(cd "$work" && "$bin/tolvar-net" demo) >"$work/demo.out" || {
  cat "$work/demo.out"
  fail "the demo failed"
}
summary=$(grep '^demo: ' "$work/demo.out" | tail -n 1)
echo "$summary"
echo "$summary" | grep -Eq '^demo: ([0-9]+) of \1 checks passed$' || fail "the demo did not pass"

echo "== --version of every tool"
tools=0
for tool in "$bin"/tolvar-*; do
  name=$(basename "$tool")
  version=$("$tool" --version) || fail "$name --version failed"
  case $version in "$name "*) echo "$version" ;; *) fail "$name --version says: $version" ;; esac
  tools=$((tools + 1))
done
[ "$tools" -gt 0 ] || fail "no tool in usr/bin"

echo "== the example game against the unpacked libtolvar-dev"
bash "$source/tests/gamelib/example_game_test.sh" --installed "$root/usr" "$source"

echo "== the Python example over the unpacked python3-tolvar"
library=$(find "$root/usr/lib" -maxdepth 2 -name libtolvar.so.1 | head -1)
[ -n "$library" ] || fail "no libtolvar.so.1 in the packages"
bash "$source/tests/python/nim_game_test.sh" "$bin" \
  "$root/usr/share/doc/python3-tolvar/examples/nim.py" \
  "$root/usr/lib/python3/dist-packages" "$(dirname "$library")"

echo "== the host's quick start with the unpacked packages"
bash "$source/tests/host/quick_start_test.sh" --installed "$root/usr" "$source"
bash "$source/tests/host/quick_start_test.sh" --installed "$root/usr" "$source" --c-example
for file in etc/logrotate.d/tolvar usr/share/doc/tolvar/examples/tolvar-inbox.cron \
            usr/share/doc/tolvar/hosting.md usr/share/doc/libtolvar-dev/examples/nim/nim.c; do
  [ -e "$root/$file" ] || fail "$file is not in the packages"
done
