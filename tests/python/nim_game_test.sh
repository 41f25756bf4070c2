#!/usr/bin/env bash
# Plays the Python example game (nim.py, over the tolvar module) to its end
# across a three-node sandbox network, as the C example is played; every node
# must end with the same game state. BIN-DIR holds tolvar and tolvar-net;
# with PYTHON-DIR and LIBRARY-DIR the module and libtolvar.so.1 are taken
# from there (a build), else as installed.
#
#   nim_game_test.sh BIN-DIR NIM-SCRIPT [PYTHON-DIR LIBRARY-DIR]
set -euo pipefail
bin=$1 nim=$2
if [ $# -ge 4 ]; then
  export PYTHONPATH=$3 LD_LIBRARY_PATH=$4
fi
work=$(mktemp -d /tmp/tolvar-python-nim.XXXXXX)
trap 'rm -rf "$work"' EXIT
label="python example game" nim_name=nim.py
# shellcheck source-path=SCRIPTDIR source=../support/play_nim.sh
source "$(dirname "$0")/../support/play_nim.sh"

nim_at() {
  # The library finds the program in PATH.
  PATH=$bin:$PATH python3 "$nim" "$@"
}
play_nim "$bin/tolvar-net"
