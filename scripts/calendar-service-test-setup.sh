#!/bin/sh
# Prepares a Debian machine for the tests and the benchmark of the desktop's
# calendar service beside the vdir store: the service itself (its source
# registry and calendar factory, started by a private session bus that each
# test starts), its client library's headers, the bus daemon, and a CalDAV
# server (with the zone module its time-range queries use). Idempotent;
# needs root (or sudo) only when something is missing.
set -eu

PACKAGES="dbus-daemon evolution-data-server libecal2.0-dev radicale python3-tz"

# shellcheck disable=SC2086
"$(dirname "$0")/install-packages.sh" $PACKAGES
