#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, ASan, UBSan)
# into build-fuzz and runs each over its seed corpus for a bounded time.
# Inputs the fuzzer finds go to a scratch folder, never into the repository;
# a crash, a sanitizer report or a failed check ends the script with status 1
# after the other targets have run, its input saved under build-fuzz/crashes/.
#
#   scripts/fuzz.sh [SECONDS]   time per target, 60 by default
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVENOR_FUZZ=ON -DTALVENOR_WERROR=ON -DTALVENOR_BENCH=OFF >/dev/null
targets=()
for source in tests/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
echo "== building ${targets[*]}"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/crashes"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for program in "${targets[@]}"; do
    name=${program%_fuzz}
    mkdir -p "$scratch/$name"
    echo "== fuzzing $name for ${seconds}s"
    # The scratch folder comes first: libFuzzer writes what it finds into
    # the first corpus folder and only reads the others.
    if ! "$build/tests/fuzz/$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" \
        "$scratch/$name" "tests/fuzz/corpus/$name" >"$build/$name.log" 2>&1; then
        echo "!! $name failed; the end of its log ($build/$name.log):"
        tail -n 60 "$build/$name.log"
        status=1
    fi
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$name.log" || true
done
exit $status
