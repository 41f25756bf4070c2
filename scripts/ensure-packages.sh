#!/usr/bin/env bash
# Installs what the build needs from Debian's packages when it is missing, or
# says exactly what to install when this user cannot.
set -euo pipefail

# The second line runs the host's tests (the units, log rotation, the Python
# module); the third builds and checks the Debian packages (scripts/package.sh);
# the fourth is the headless browser in which the tests look at the report
# pages and pictures as a reader sees them (without it they check the markup
# alone and say that the browser check was skipped); the last cross-builds
# for Windows and runs that build's suite under Wine (scripts/test-windows.sh),
# GoogleTest built there from Debian's sources, and zips its package.
needed=(cmake ninja-build g++ libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
  nettle-dev libxxhash-dev pkgconf man-db groff-base
  python3 systemd logrotate
  build-essential debhelper dpkg-dev dh-python fakeroot lintian
  chromium
  gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64 wine wine64 googletest libxxhash-dev zip)
missing=()
for package in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
