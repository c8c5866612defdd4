#!/bin/sh
# Generates de_DE.UTF-8, a locale whose decimal separator is a comma, for the
# calendar tests that run under it (the locales package comes from
# scripts/packages/calendar-tests.list). Idempotent; needs root (or sudo)
# only when the locale is missing.
set -eu

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    if [ "$(id -u)" -eq 0 ]; then
        localedef -i de_DE -f UTF-8 de_DE.UTF-8
    else
        sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
fi
