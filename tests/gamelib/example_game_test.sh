#!/usr/bin/env bash
# Installs the project into a temporary prefix, builds the example game
# against that prefix alone (find_package for the game, pkg-config for a
# small C program), and plays the game to its end across a three-node
# sandbox network; every node must end with the same game state. With
# --installed, it takes what already lies under PREFIX (the packages,
# installed or unpacked into a folder) in place of installing a build.
#
#   example_game_test.sh BUILD-DIR SOURCE-DIR [C-FLAGS]
#   example_game_test.sh --installed PREFIX SOURCE-DIR [C-FLAGS]
set -euo pipefail
work=$(mktemp -d /tmp/tolvar-example.XXXXXX)
trap 'rm -rf "$work"' EXIT
label="example game" nim_name=nim
# shellcheck source-path=SCRIPTDIR source=../support/play_nim.sh
source "$(dirname "$0")/../support/play_nim.sh"

if [ "$1" = --installed ]; then
  prefix=$2 source=$3 flags=${4:-}
else
  build=$1 source=$2 flags=${3:-}
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
fi
# lib/ or lib64/, or lib/<multiarch>/ as Debian lays it out.
library=$(find "$prefix"/lib* -maxdepth 2 -name libtolvar.so.1 2>/dev/null | head -1)
[ -n "$library" ] || fail "no libtolvar.so.1 under $prefix"
# Packaged manual pages are compressed.
for file in include/tolvar/game.h bin/tolvar bin/tolvar-take bin/tolvar-net \
            share/man/man1/tolvar-take.1 share/man/man7/tolvar-game.7; do
  [ -e "$prefix/$file" ] || [ -e "$prefix/$file.gz" ] || fail "$file was not installed"
done
others=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -v -e '^tolvar_' -e '^TOLVAR_1$' || true)
[ -z "$others" ] || fail "libtolvar.so.1 exports more than tolvar_*: $others"

# pkg-config: a C program that links the installed library.
libdir=$(dirname "$library")
cat > "$work/version.c" <<'C'
#include <stdio.h>
#include <tolvar/game.h>
int main(void) { puts(tolvar_version()); return 0; }
C
# shellcheck disable=SC2046,SC2086
cc $flags -o "$work/version" "$work/version.c" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs tolvar) -Wl,-rpath,"$libdir"
[ "$("$work/version")" = "v1.00" ] || fail "the pkg-config build does not run"

# find_package: the example game.
cmake -S "$source/examples/nim" -B "$work/nim" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" >/dev/null
cmake --build "$work/nim" >/dev/null
nim=$work/nim/nim

nim_at() {
  # The game finds the program beside the prefix its library lies in.
  PATH=/nonexistent "$nim" "$@"
}
play_nim "$prefix/bin/tolvar-net"
