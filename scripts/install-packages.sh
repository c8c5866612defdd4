#!/usr/bin/env bash
# Installs whichever of the given Debian packages are missing, with one
# apt-get update and one apt-get install for all of them, without their
# recommended extras unless asked; says what it installs. Needs root (or
# sudo) only when something is missing.
#
#   scripts/install-packages.sh [--with-recommends] LIST_OR_PACKAGE...
#
# An argument ending in .list is a file of package names, one a line, with #
# comments (scripts/packages/<purpose>.list); any other is a package name.
set -euo pipefail

options=(--no-install-recommends)
if [ "${1:-}" = "--with-recommends" ]; then
    options=()
    shift
fi

packages=()
for argument in "$@"; do
    case $argument in
    *.list)
        [ -r "$argument" ] || { echo "install-packages: no list $argument" >&2; exit 2; }
        while read -r line; do
            line=${line%%#*}
            for package in $line; do packages+=("$package"); done
        done <"$argument"
        ;;
    *) packages+=("$argument") ;;
    esac
done
((${#packages[@]})) || { echo "usage: $0 [--with-recommends] LIST_OR_PACKAGE..." >&2; exit 2; }

# One dpkg-query for all: each installed package prints its name.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
    awk '$1 == "ii" { print $2 }') || true
missing=()
for package in "${packages[@]}"; do
    grep -qxF -- "$package" <<<"$installed" || missing+=("$package")
done
((${#missing[@]})) || exit 0

echo "== installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
install_missing() {
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "$@" apt-get install -y -qq "${options[@]}" "${missing[@]}" \
        >/dev/null
}
"${sudo[@]}" apt-get update -qq
# More than a few packages: dpkg's syncs to disk after every file are most of
# an install's time on a fresh machine, and a half-installed package after a
# crash matters little on a build machine, so eatmydata (itself tiny) skips
# them.
if ((${#missing[@]} > 3)) && ! command -v eatmydata >/dev/null; then
    missing_later=("${missing[@]}")
    missing=(eatmydata)
    install_missing
    missing=("${missing_later[@]}")
fi
if command -v eatmydata >/dev/null; then
    install_missing eatmydata
else
    install_missing
fi
