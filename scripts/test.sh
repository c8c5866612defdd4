#!/usr/bin/env bash
# Builds the helper and runs every test on a Debian machine: installs what is
# missing (one apt-get for all of it), builds with warnings as errors (plain,
# in the Release configuration a packager uses; with clang, AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage, which builds the fuzz
# targets beside the tests; ThreadSanitizer for the tests that start
# threads), starts a private headless PulseAudio and runs CTest on each
# build, the sound-server tests once more on PipeWire, the Debian packages'
# check, a short soak and each fuzzer for a bounded time. Ends with the time
# each phase took; exits non-zero when anything failed.
#
# The phases that mostly wait (PipeWire, soak, packages) run one after the
# other beside the sanitizer builds, which yield the processor to them
# (nice); the regular test runs start once they are done, so no test runs
# beside another phase's tests. The style check and the fuzzers, which need
# the processor but no timing, run beside the regular test runs at the
# lowest priority (the idle scheduling class): they take only the time
# those leave idle (most of it: the tests mostly wait for servers and
# timers).
#
#   scripts/test.sh

# The functions below run through phase and the exit trap.
# shellcheck disable=SC2317
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
started=$(date +%s%N)
# Inside this command a sound-server test whose server cannot start fails
# instead of skipping: the packages above installed one.
export TALVENOR_REQUIRE_SOUND_SERVER=1
# Likewise a test whose other prerequisites (a CalDAV server, root for a
# private mount namespace, bwrap and xdg-dbus-proxy) are missing, and a
# build without the KDE calendar plugin and its tests.
export TALVENOR_REQUIRE_PREREQUISITES=1

# Each phase's wall time and the CPU time (user + system) of the processes it
# waited for, from the child totals of a shell of its own, in clock ticks;
# one line per phase in a file, so phases run in a background shell count
# too.
phase_times=$(mktemp)
# The tests each CTest run failed, named by the run; and those that failed
# once and passed when run again (below).
failed_tests=$(mktemp)
passed_again=$(mktemp)
ticks=$(getconf CLK_TCK)
children_ticks() {  # children_ticks PID
    local stat fields
    stat=$(<"/proc/$1/stat")
    # After the command name in parentheses: state is field 3, cutime 16,
    # cstime 17.
    read -ra fields <<<"${stat##*) }"
    echo $((fields[13] + fields[14]))
}
phase() {  # phase NAME COMMAND...: runs it, records its times and status
    local name=$1 start cpu used result=0
    shift
    start=$(date +%s%N)
    cpu=$(mktemp)
    # The command's own shell counts only the command's processes: a lane
    # that ends beside it counts toward the shell that started the lane.
    (
        status=0
        "$@" || status=$?
        children_ticks "$BASHPID" >"$cpu"
        exit "$status"
    ) || result=$?
    used=$(<"$cpu")
    rm -f "$cpu"
    printf '%s\t%s\t%s\t%s\n' $((($(date +%s%N) - start) / 1000000)) $((${used:-0} * 1000 / ticks)) \
        "$result" "$name" >>"$phase_times"
    ((result == 0)) || echo "!! $name failed (status $result)"
    return 0
}
failed() {  # failed [NAME_PREFIX]: true when a finished phase (so named) failed
    awk -F'\t' -v prefix="${1:-}" '$3 != 0 && index($4, prefix) == 1 { found = 1 } END { exit !found }' \
        "$phase_times"
}
summary() {
    echo "== phase times (wall, CPU user+sys), seconds; phases marked + ran beside the others"
    awk -F'\t' -v elapsed=$((($(date +%s%N) - started) / 1000000)) '
        { printf "%8.1f %8.1f  %s%s\n", $1 / 1000, $2 / 1000, $4, ($3 != 0 ? "  FAILED (status " $3 ")" : "")
          cpu += $2 }
        END { printf "%8.1f %8.1f  total (wall: from start to end)\n", elapsed / 1000, cpu / 1000 }' "$phase_times"
    rm -f "$phase_times"
    # A long log is often read from its end: the failed tests come last.
    if [[ -s $passed_again ]]; then
        echo "== tests that failed once and passed when run again"
        cat "$passed_again"
    fi
    if [[ -s $failed_tests ]]; then
        echo "== tests that failed"
        cat "$failed_tests"
    fi
    rm -f "$failed_tests" "$passed_again"
}
trap summary EXIT

# Inside phase, set -e does not stop a function: each chains its steps with &&.
install() {
    scripts/install-packages.sh scripts/packages/build.list scripts/packages/fuzz.list \
        scripts/packages/sound-servers.list scripts/packages/calendar-tests.list scripts/packages/kde-calendar-tests.list \
        scripts/packages/test-tools.list \
        scripts/packages/packaging.list scripts/packages/style.list &&
        scripts/install-comma-locale.sh
}
build() {  # build DIR BUILD_TYPE TARGET [cmake options...]
    local dir=$1 type=$2 target=$3
    shift 3
    echo "== building $target in $dir ($type)"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DTALVENOR_WERROR=ON -DTALVENOR_REQUIRE_KDE=ON "$@" \
        >/dev/null &&
        nice -n 10 cmake --build "$dir" -j "$jobs" --target "$target"
}
listing_failures() {  # listing_failures DIR COMMAND...: runs CTest's COMMAND on DIR, lists what failed
    local dir=$1 list=$1/Testing/Temporary/LastTestsFailed.log output result=0
    shift
    local run="$dir, ${1##*/}"
    output=$(mktemp)
    # CTest may leave the list of an earlier run.
    rm -f "$list"
    "$@" 2>&1 | tee "$output" || result=$?
    touch "$list"
    # The tests that failed in the end, and those that failed once and
    # passed when CTest ran them again; a name is compared up to its first
    # space (a parameterised test's name goes on with a comment).
    sed "s|^|   $run: |" "$list" >>"$failed_tests"
    awk -v run="$run" '
        FNR == NR { sub(/^[0-9]+:/, ""); sub(/ .*/, ""); failed[$0] = 1; next }
        match($0, /Test +#[0-9]+: [^ ]+ .*\*\*\*/) {
            name = $0; sub(/.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
            if (!(name in failed) && !(name in seen)) { seen[name] = 1; print "   " run ": " name }
        }' "$list" "$output" >>"$passed_again"
    rm -f "$output"
    return "$result"
}
# A test that fails is run once more, and fails only when it fails again:
# the tests drive real servers (Akonadi's runner, the calendar service, the
# sound servers) whose start-up timing a shared 2-core machine sometimes
# misses. The summary names every test that needed it, so that a flaky
# test is seen, not hidden.
once_more=(--repeat until-pass:2)
run_tests() {  # run_tests DIR [ctest options...]
    local dir=$1 costs=Testing/Temporary/CTestCostData.txt
    shift
    echo "== testing $dir"
    # CTest starts the tests that took longest last time first, so the run
    # does not end on one long test; a sanitizer build's first run takes
    # the Release run's times, which rank the tests alike.
    if [[ ! -f $dir/$costs && -f build/$costs ]]; then
        mkdir -p "$dir/${costs%/*}" && cp "build/$costs" "$dir/$costs"
    fi
    listing_failures "$dir" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 \
        "${once_more[@]}" "$@"
}
lane_done() {  # lane_done NAME: waits for the lane beside; one that broke off counts as failed
    # Its phases record their own statuses and always return 0, so only a
    # lane that ended early (its phases then not all run) ends non-zero.
    local result=0
    wait "$beside" || result=$?
    if ((result != 0)); then
        printf '0\t0\t%s\t%s\n' "$result" "$1 (ended early)" >>"$phase_times"
        echo "!! $1 ended early (status $result)"
    fi
}
stop_on_failure() {  # stop_on_failure [NAME_PREFIX]
    if failed "$@"; then exit 1; fi
}
# The phases that mostly wait for servers, timers and apt, one at a time.
beside_builds() {
    phase "+ test PipeWire (one at a time)" listing_failures build scripts/test-pipewire.sh build "${once_more[@]}"
    phase "+ soak 70 s" listing_failures build scripts/test-soak.sh --seconds 70 build
    # The Debian packages, built from a copy of the tree, linted, installed
    # and run from their installed paths, then purged.
    phase "+ package: build, lint, install, run, purge" scripts/package-check.sh
}

phase install install
stop_on_failure
# Benchmarks are built (and so compiled with warnings as errors) once, in the
# plain build; under a sanitizer they would only measure the sanitizer.
phase "build Release" build build Release all
stop_on_failure

# An assignment keeps the start's status, which set -e stops on; an eval of
# its output would not.
server_env=$(scripts/server-pulseaudio.sh start)
eval "$server_env"
beside_log=build/beside-builds.log
beside_builds >"$beside_log" 2>&1 &
beside=$!
trap 'wait $beside; scripts/server-pulseaudio.sh stop; summary' EXIT

# A sanitizer report needs file and line, not variables: line tables cost a
# fraction of full debug information's compile time.
sanitized=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DTALVENOR_BENCH=OFF)
# clang's ASan + UBSan build also checks the lock annotations and builds the
# fuzz targets, from the same instrumented libraries the tests use.
phase "build ASan+UBSan, fuzz targets (clang)" build build-asan RelWithDebInfo all \
    -DCMAKE_CXX_COMPILER=clang++-14 -DTALVENOR_FUZZ=ON "${sanitized[@]}"
# The ThreadSanitizer build runs the threaded tests only, so builds only them.
phase "build TSan (threaded)" build build-tsan RelWithDebInfo threaded_tests -DTALVENOR_SANITIZE=thread \
    "${sanitized[@]}"

lane_done "+ beside the builds"
trap 'scripts/server-pulseaudio.sh stop; summary' EXIT
echo "== beside the builds (log: $beside_log)"
cat "$beside_log"
# The tests need every build; a failed lane stops nothing.
stop_on_failure build

# What needs the processor but no timing, at the lowest priority: the idle
# scheduling class, which runs only where the tests beside it leave a core
# idle (beside it at nice 19, Akonadi's test runner twice missed its
# start-up time).
beside_tests() {
    phase "+ style: format, naming, braces, shell" chrt --idle 0 scripts/check-style.sh build
    phase "+ fuzz 30 s per target" chrt --idle 0 scripts/test-fuzz.sh 30 build-asan
}
beside_tests_log=build/beside-tests.log
beside_tests >"$beside_tests_log" 2>&1 &
beside=$!
trap 'wait $beside; scripts/server-pulseaudio.sh stop; summary' EXIT

phase "test Release" run_tests build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    phase "test ASan+UBSan" run_tests build-asan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:atexit_sleep_ms=0 \
    phase "test TSan (threaded)" run_tests build-tsan -L threaded

lane_done "+ beside the tests"
trap 'scripts/server-pulseaudio.sh stop; summary' EXIT
echo "== beside the tests (log: $beside_tests_log)"
cat "$beside_tests_log"
stop_on_failure
