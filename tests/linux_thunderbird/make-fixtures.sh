#!/bin/sh
# Rewrites fixtures/home, the Thunderbird profile the tests read, with a real
# Thunderbird (Debian's package, headless, driven through its own calendar
# code over its remote protocol) from the vdir fixture store, and a private
# Radicale for the cached CalDAV calendar. About a minute; needs the
# packages of scripts/packages/thunderbird-fixtures.list and the remote
# protocol's port 2828 free. Commit the result.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
"$root/scripts/install-packages.sh" "$root/scripts/packages/thunderbird-fixtures.list"
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
python3 "$here/make_fixtures.py" "$root/tests/linux_calendar/fixtures/store" "$output"
# Only what the reader looks at: the profile lists, the preferences and the
# calendar databases.
rm -rf "$here/fixtures/home"
mkdir -p "$here/fixtures/home"
cp -r "$output/.thunderbird" "$here/fixtures/home/"
find "$here/fixtures/home" -name 'deleted.sqlite' -delete
echo "wrote $here/fixtures/home"
