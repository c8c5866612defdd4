#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, ASan, UBSan)
# and runs each over its seed corpus for a bounded time, as many at once as
# there are cores (each fuzzer is one process on one core). Inputs the
# fuzzer finds go to a scratch folder, never into the repository; a crash, a
# sanitizer report or a failed check ends the script with status 1 after the
# other targets have run, its input saved under BUILD/crashes/.
#
#   scripts/test-fuzz.sh [SECONDS] [BUILD]     time per target, 60 by default
#   scripts/test-fuzz.sh --build-only [BUILD]  only builds them
#
# BUILD defaults to build-fuzz, configured here; the test command passes its
# clang ASan build (configured with TALVENOR_FUZZ), which has them built.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${2:-build-fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja "-DCMAKE_CXX_COMPILER=clang++-14" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTALVENOR_FUZZ=ON -DTALVENOR_WERROR=ON -DTALVENOR_BENCH=OFF >/dev/null
elif ! grep -q '^TALVENOR_FUZZ:BOOL=ON$' "$build/CMakeCache.txt"; then
    echo "test-fuzz: $build is not configured with TALVENOR_FUZZ=ON" >&2
    exit 2
fi
targets=()
for source in tests/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
echo "== building ${targets[*]}"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
[ "$seconds" = --build-only ] && exit 0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/crashes"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fuzz() {  # fuzz PROGRAM: runs it; its log in BUILD/NAME.log, its status in the scratch folder
    local program=$1 name=${1%_fuzz} result=0
    mkdir -p "$scratch/$name"
    # The scratch folder comes first: libFuzzer writes what it finds into
    # the first corpus folder and only reads the others. The time limit for
    # one input is on the clock, not the processor, and the test command
    # runs the fuzzers at the lowest priority beside its tests: it leaves
    # room for an input that waits for the processor.
    "$build/tests/fuzz/$program" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" \
        "$scratch/$name" "tests/fuzz/corpus/$name" >"$build/$name.log" 2>&1 || result=$?
    echo "$result" >"$scratch/$name.status"
}

echo "== fuzzing ${targets[*]} for ${seconds}s each, $(nproc) at a time"
for program in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
    fuzz "$program" &
done
wait
status=0
for program in "${targets[@]}"; do
    name=${program%_fuzz}
    if [ "$(cat "$scratch/$name.status")" != 0 ]; then
        echo "!! $name failed; the end of its log ($build/$name.log):"
        tail -n 60 "$build/$name.log"
        status=1
    fi
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$name.log" |
        sed "s/^/$name: /" || true
done
exit $status
