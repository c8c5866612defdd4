#!/bin/sh
# Prepares a Debian machine for the calendar tests: the system zone database
# (events with a TZID are read through it), a locale whose decimal separator
# is a comma (the operand tests run under it), setpriv (to run the helper as
# an unprivileged user when the tests run as root) and the iCalendar library.
# With --bench it also installs the peer tool the calendar benchmark compares
# against. Idempotent; needs root (or sudo) only when something is missing.
set -eu

COMMA_LOCALE=de_DE.UTF-8
PACKAGES="tzdata locales util-linux libical-dev"
[ "${1:-}" = "--bench" ] && PACKAGES="$PACKAGES khal"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=""
for package in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
    as_root apt-get update -qq
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    as_root localedef -i de_DE -f UTF-8 "$COMMA_LOCALE"
fi
