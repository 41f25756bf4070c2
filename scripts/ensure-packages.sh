#!/usr/bin/env bash
# Installs what the build needs from Debian's packages when it is missing, or
# says exactly what to install when this user cannot.
set -euo pipefail

# The second line builds and checks the Debian packages (scripts/package.sh);
# the third is the headless browser in which the tests look at the report
# pages and pictures as a reader sees them (without it they check the markup
# alone and say that the browser check was skipped).
needed=(cmake ninja-build g++ libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
  pkgconf man-db groff-base
  build-essential debhelper dpkg-dev fakeroot lintian
  chromium)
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
