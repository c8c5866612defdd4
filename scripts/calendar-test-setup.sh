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

# shellcheck disable=SC2086
"$(dirname "$0")/install-packages.sh" --with-recommends $PACKAGES

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    as_root localedef -i de_DE -f UTF-8 "$COMMA_LOCALE"
fi
