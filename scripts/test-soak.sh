#!/usr/bin/env bash
# Runs the soak tests (tests/soak, CTest label "soak") of a build, each for
# the given length: capture while outputs change, the watcher while
# recorders and processes come and go, calendar questions while the store is
# rewritten. Prints each soak's figures (lines starting "[soak]").
#
#   scripts/test-soak.sh [--minutes N | --seconds N] [BUILD]   10 minutes, build/ by default
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
build=build
while (($#)); do
    case $1 in
    --minutes) seconds=$(($2 * 60)); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) build=$1; shift ;;
    esac
done
cmake --build "$build" -j "$(nproc)" --target soak_tests >/dev/null
log="$build/soak.log"
echo "== soaking for ${seconds}s each (log: $log)"
status=0
# All at once: each mostly waits (timers, its own sound server, processes
# it starts), so together they take about one soak's length.
TALVENOR_SOAK_SECONDS=$seconds ctest --test-dir "$build" -L soak --no-tests=error -V -j 8 \
    --timeout $((seconds + 300)) >"$log" 2>&1 || status=1
grep -E '\[soak\]|^ *[0-9]+/[0-9]+ Test|tests passed' "$log" | sed -E 's/^[0-9]+: //' || true
if ((status)); then
    echo "!! a soak failed; the end of $log:"
    tail -n 80 "$log"
fi
exit $status
