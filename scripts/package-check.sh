#!/usr/bin/env bash
# Builds the Debian packages in a copy of the tree (build/ is left alone),
# checks them with lintian (any error or warning fails) and hardening-check,
# installs them with apt-get, runs the installed helper in every mode from
# its installed path (tests/package/installed_helper.py, against a private
# PulseAudio), then purges them and checks that nothing they installed is
# left. Needs root (apt-get install and purge).
#
#   scripts/package-check.sh [--reproducible] [WORK_DIR]
#
# --reproducible: then builds the packages once more, elsewhere, and fails
# unless they are byte for byte the same (scripts/package-reproducible.sh).
# WORK_DIR (default /tmp/talvenor-package-$UID) holds the copy, the packages
# and the logs. Each step says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
reproducible=false
if [ "${1:-}" = "--reproducible" ]; then
    reproducible=true
    shift
fi

scripts/install-packages.sh scripts/packages/packaging.list

work=${1:-/tmp/talvenor-package-$(id -u)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
out="$work/packages"
rm -rf "$out"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt_get() {
    # Waits for another apt or dpkg run to let go of the lock.
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"
}

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
step_started=$SECONDS
step() {
    echo "== $* (at $((SECONDS - step_started)) s)"
}

step building
scripts/package-build.sh "$out" "$work/build"
cd "$out"
helper_deb=$(echo talvenor-helper_*.deb)
host_deb=$(echo talvenor-host_*.deb)

step lintian
# Errors and warnings fail; the profile is the default one.
if ! lintian --fail-on error,warning ./*.changes; then
    fail "lintian reports errors or warnings"
fi

step files
for deb in "$helper_deb" "$host_deb"; do
    echo "$deb:"
    dpkg-deb --contents "$deb" | awk '{ printf "  %s %8s %s\n", $1, $3, $6 }'
done
# Every file (folders aside) against the expected list, the KDE calendar
# plugin included: a file missing or added fails.
expected_files="$source_dir/tests/package/expected-files"
packaged_files="$work/packaged-files"
for deb in "$helper_deb" "$host_deb"; do
    dpkg-deb --contents "$deb" | awk -v package="${deb%%_*}" '$1 !~ /^d/ { sub(/^\./, "", $6); print package, $6 }'
done | sort >"$packaged_files"
if ! diff -u <(grep -v '^#' "$expected_files" | sort) "$packaged_files"; then
    fail "the packages' files differ from tests/package/expected-files (- expected, + packaged)"
fi

step hardening-check
extracted="$work/extracted"
rm -rf "$extracted"
for deb in "$helper_deb" "$host_deb"; do dpkg-deb -x "$deb" "$extracted"; done
# PIE, stack protector, FORTIFY, RELRO and BIND_NOW must all be there.
# Control-flow protection is not asked for: this release's dpkg-buildflags
# does not add it and its C library's start files lack it, so no program
# built here can have it.
if ! hardening-check --nocfprotection "$extracted/usr/libexec/talvenor/talvenor-helper" \
    "$extracted/usr/bin/talvenor-host" | sed "s|$extracted||"; then
    fail "a program lacks a hardening feature"
fi

step installing
# A copy left installed by an interrupted run would hide what the packages add.
apt_get purge talvenor-host talvenor-helper >/dev/null 2>&1 || true
# What existed before the install must still exist after the purge; what
# the packages add must be gone.
listed="$work/listed-paths"
{ dpkg-deb --contents "$helper_deb"; dpkg-deb --contents "$host_deb"; } |
    awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort -u >"$listed"
absent_before="$work/absent-before-install"
while read -r path; do [ -e "$path" ] || echo "$path"; done <"$listed" >"$absent_before"
apt_get install "./$helper_deb" "./$host_deb" >/dev/null
dpkg-query -W -f='installed ${Package} ${Version}\n' talvenor-helper talvenor-host

# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    "$source_dir/scripts/server-pulseaudio.sh" stop "$work/pulse" || true
    apt_get purge talvenor-host talvenor-helper >/dev/null 2>&1 || true
}
trap cleanup EXIT

step running the installed helper
server_env=$("$source_dir/scripts/server-pulseaudio.sh" start "$work/pulse") || fail "the private sound server did not start"
eval "$server_env"
if ! python3 "$source_dir/tests/package/installed_helper.py" /usr/libexec/talvenor/talvenor-helper \
    /usr/bin/talvenor-host "$source_dir/tests/linux_calendar/fixtures/store" "$source_dir/tests/package"; then
    fail "the installed helper does not work"
fi
if ! man --warnings -E UTF-8 talvenor-helper >/dev/null || ! man --warnings -E UTF-8 talvenor-host >/dev/null; then
    fail "the installed man pages cannot be read"
fi
"$source_dir/scripts/server-pulseaudio.sh" stop "$work/pulse"

step purging
apt_get purge talvenor-host talvenor-helper
trap - EXIT
left=$(while read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$absent_before")
if [ -n "$left" ]; then
    fail "left behind after the purge: $left"
else
    echo "nothing the packages installed is left ($(wc -l <"$absent_before") paths checked)"
fi

if $reproducible; then
    step building again for reproducibility
    "$source_dir/scripts/package-reproducible.sh" --against "$out" "$work/reproducible" ||
        fail "a second build gave other packages"
fi

step finished
[ $status -eq 0 ] && echo "package check passed"
exit $status
