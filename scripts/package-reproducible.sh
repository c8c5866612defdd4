#!/usr/bin/env bash
# Builds the Debian packages twice from this tree, one build after the other
# in folders of different names and depths, with a different time zone,
# locale and umask, and fails unless every .deb is byte for byte the same.
# The packages' dates come from debian/changelog (SOURCE_DATE_EPOCH), never
# from the clock.
#
#   scripts/package-reproducible.sh [--against DIR] [WORK_DIR]
#
# --against DIR takes DIR's packages (from scripts/package-build.sh, of this
# same tree) as the first build and builds only the second.
# WORK_DIR defaults to /tmp/talvenor-reproducible-$UID.
set -euo pipefail
cd "$(dirname "$0")/.."

first=""
if [ "${1:-}" = "--against" ]; then
    first=$(cd "$2" && pwd)
    shift 2
fi

mapfile -t packages < <(grep -v '^#' scripts/packages/packaging.list)
scripts/install-packages.sh "${packages[@]}"

work=${1:-/tmp/talvenor-reproducible-$(id -u)}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

started=$SECONDS
if [ -z "$first" ]; then
    first="$work/first"
    (umask 022 && TZ=UTC LC_ALL=C.UTF-8 scripts/package-build.sh "$first" "$work/a")
fi
# Another depth and name for the copy, so no build path can hide.
(umask 002 && TZ=Pacific/Auckland LC_ALL=C scripts/package-build.sh "$work/second" "$work/b/another-build-folder")
echo "== built in $((SECONDS - started)) s"

status=0
cd "$first"
for deb in *.deb; do
    if [ ! -f "$work/second/$deb" ]; then
        echo "FAIL: the second build made no $deb" >&2
        status=1
        continue
    fi
    sha256sum "$deb" "$work/second/$deb"
    if ! cmp -s "$deb" "$work/second/$deb"; then
        echo "FAIL: $deb differs between the builds" >&2
        if command -v diffoscope >/dev/null; then
            diffoscope "$deb" "$work/second/$deb" | head -n 60 || true
        fi
        status=1
    fi
done
[ $status -eq 0 ] && echo "the two builds gave the same packages"
exit $status
