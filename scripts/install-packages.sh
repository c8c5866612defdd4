#!/usr/bin/env bash
# Installs whichever of the named Debian packages are missing, without their
# recommended extras unless asked; says what it installs. Needs root (or
# sudo) only when something is missing.
#
#   scripts/install-packages.sh [--with-recommends] PACKAGE...
set -euo pipefail

options=(--no-install-recommends)
if [ "${1:-}" = "--with-recommends" ]; then
    options=()
    shift
fi

missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
((${#missing[@]})) || exit 0

echo "== installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
