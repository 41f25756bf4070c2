#!/usr/bin/env bash
# The Windows package: builds build-windows/ (the windows preset, Release,
# the build whose suite runs under Wine) and zips what a sysop copies onto
# a Windows node into OUT/tolvar-VERSION-windows-x86_64.zip (OUT is
# build-windows/ when left out):
#
#   bin/       tolvar.exe and the tools beside it, libtolvar.dll
#   libexec/   the sample codecs, where tolvar-net looks for them
#   lib/       libtolvar.dll.a (the DLL's import library), libtolvar.a,
#              the CMake package and the pkg-config file
#   include/   tolvar/game.h
#   doc/       the manual pages as text, hosting.md, windows.md, LICENSE
#
# Everything is linked statically against the compiler's runtime, so no
# other DLL is needed. Then checks the zip: every one of those files is in
# it, no program needs a DLL that Windows does not ship, and the unpacked
# tolvar.exe tells its version and the unpacked tolvar-net.exe plays its demo
# round under Wine.
#
#   scripts/package-windows.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
fail() { echo "package-windows.sh: $*" >&2; exit 1; }

version=$(sed -n 's/^project(tolvar VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
name=tolvar-$version-windows-x86_64
mkdir -p "${1:-build-windows}"
out=$(cd "${1:-build-windows}" && pwd)

cmake --preset windows >/dev/null
cmake --build --preset windows

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/$name
cmake --install build-windows --prefix "$root" --strip >/dev/null
# The manual pages as man shows them, as plain text.
mkdir -p "$root/doc"
for page in "$root"/share/man/man*/*; do
  MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx >"$root/doc/$(basename "$page").txt"
done
rm -rf "$root/share/man"
mv "$root"/share/doc/*/* "$root/doc/"
rm -rf "$root/share"
cp docs/windows.md LICENSE "$root/doc/"

rm -f "$out/$name.zip"
(cd "$stage" && zip -q -r -X "$out/$name.zip" "$name")

# The checks, on the zip as unpacked.
check=$(mktemp -d)
trap 'rm -rf "$stage" "$check"' EXIT
(cd "$check" && unzip -q "$out/$name.zip")
unpacked=$check/$name
for file in bin/tolvar.exe bin/tolvar-net.exe bin/tolvar-take.exe bin/libtolvar.dll \
  lib/libtolvar.dll.a include/tolvar/game.h libexec/tolvar/tolvar-sample-encode.exe \
  doc/tolvar.1.txt doc/windows.md; do
  [ -f "$unpacked/$file" ] || fail "$file is not in $name.zip"
done
for program in "$unpacked"/bin/*.exe "$unpacked"/bin/*.dll "$unpacked"/libexec/tolvar/*.exe; do
  x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p' | while read -r dll; do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | advapi32.dll | bcrypt.dll | user32.dll | shell32.dll | \
        ws2_32.dll | ntdll.dll | libtolvar.dll | api-ms-win-*) ;;
      *) fail "$(basename "$program") needs $dll, which is not in the package" ;;
    esac
  done
done
wine_run() { "$tree/scripts/wine-run" --prefix "$tree/build-windows/wine" "$@" </dev/null; }
wine_run --start
trap 'rm -rf "$stage" "$check"; wine_run --stop' EXIT
said=$(wine_run "$unpacked/bin/tolvar.exe" --version)
[ "$said" = "tolvar (Tolvar) v$version" ] || fail "the unpacked tolvar.exe says '$said'"
wine_run "$unpacked/bin/tolvar-net.exe" demo >"$check/demo.txt" ||
  fail "the unpacked tolvar-net.exe demo failed: $(cat "$check/demo.txt")"
echo "$out/$name.zip"
