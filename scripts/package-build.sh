#!/usr/bin/env bash
# Builds the Debian packages from a copy of this source tree, so the build
# never touches build/ or debian/ here, and leaves the .deb files and the
# build log in OUT_DIR. WORK_DIR (made when missing, emptied first) holds the
# copy; its path ends up nowhere in the packages.
#
#   scripts/package-build.sh OUT_DIR WORK_DIR
#
# DEB_BUILD_OPTIONS is honoured; without it the build runs two jobs at a time.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$1
work=$2
mkdir -p "$out" "$work"
out=$(cd "$out" && pwd)
work=$(cd "$work" && pwd)
rm -rf "${work:?}"/*

# The tree as it stands, without build folders or version control.
mkdir "$work/talvenor-helper"
tar --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./debian/build \
    --exclude='./debian/.debhelper' --exclude='./debian/talvenor-*' -cf - . |
    tar -xf - -C "$work/talvenor-helper"

log="$out/build.log"
echo "== building the packages in $work (log: $log)"
(cd "$work/talvenor-helper" &&
    DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=2} dpkg-buildpackage -us -uc -b) >"$log" 2>&1 || {
    tail -n 40 "$log"
    echo "package build failed (whole log: $log)" >&2
    exit 1
}
mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/
shopt -s nullglob
for debug in "$work"/*.ddeb; do mv "$debug" "$out"/; done
ls "$out"
