#!/usr/bin/env bash
# Builds the helper and runs every test on a Debian machine: installs what is
# missing (one apt-get for all of it), builds with warnings as errors (plain,
# in the Release configuration a packager uses; AddressSanitizer with
# UndefinedBehaviorSanitizer; ThreadSanitizer for the tests that start
# threads; clang's libFuzzer for the fuzz targets), starts a private headless
# PulseAudio and runs CTest on each build, the sound-server tests once more
# on PipeWire, a short soak and each fuzzer for a bounded time. Ends with the
# time each phase took; exits non-zero when anything failed.
#
#   scripts/test.sh

# The functions below run through phase and the exit trap.
# shellcheck disable=SC2317
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
status=0
# Inside this command a sound-server test whose server cannot start fails
# instead of skipping: the packages above installed one.
export TALVENOR_REQUIRE_SOUND_SERVER=1

# Each phase's wall time and the CPU time (user + system) of the processes it
# waited for, from the shell's own child totals, in clock ticks.
phase_names=()
phase_walls=()
phase_cpus=()
ticks=$(getconf CLK_TCK)
children_ticks() {
    local stat fields
    stat=$(<"/proc/$$/stat")
    # After the command name in parentheses: state is field 3, cutime 16,
    # cstime 17.
    read -ra fields <<<"${stat##*) }"
    echo $((fields[13] + fields[14]))
}
phase() {  # phase NAME COMMAND...: runs it, records its times, notes a failure
    local name=$1 start cpu_start result=0
    shift
    start=$(date +%s%N)
    cpu_start=$(children_ticks)
    "$@" || result=$?
    phase_names+=("$name")
    phase_walls+=($((($(date +%s%N) - start) / 1000000)))
    phase_cpus+=($((($(children_ticks) - cpu_start) * 1000 / ticks)))
    if ((result)); then
        echo "!! $name failed (status $result)"
        status=1
    fi
    return 0
}
summary() {
    local i total_wall=0 total_cpu=0
    echo "== phase times (wall, CPU user+sys), seconds"
    for i in "${!phase_names[@]}"; do
        printf '%8.1f %8.1f  %s\n' "$((phase_walls[i]))e-3" "$((phase_cpus[i]))e-3" "${phase_names[i]}"
        total_wall=$((total_wall + phase_walls[i]))
        total_cpu=$((total_cpu + phase_cpus[i]))
    done
    printf '%8.1f %8.1f  total\n' "${total_wall}e-3" "${total_cpu}e-3"
}
trap summary EXIT

# Inside phase, set -e does not stop a function: each chains its steps with &&.
install() {
    scripts/install-packages.sh scripts/packages/build.list scripts/packages/fuzz.list \
        scripts/packages/sound-servers.list scripts/packages/calendar-tests.list scripts/packages/test-tools.list \
        scripts/packages/packaging.list scripts/packages/style.list &&
        scripts/install-comma-locale.sh
}
build() {  # build DIR BUILD_TYPE TARGET [cmake options...]
    local dir=$1 type=$2 target=$3
    shift 3
    echo "== building $target in $dir ($type)"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DTALVENOR_WERROR=ON "$@" >/dev/null &&
        cmake --build "$dir" -j "$jobs" --target "$target"
}
run_tests() {  # run_tests DIR [ctest options...]
    local dir=$1
    shift
    echo "== testing $dir"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 "$@"
}
stop_on_failure() {
    ((status == 0)) || exit 1
}

phase install install
stop_on_failure
# Benchmarks are built (and so compiled with warnings as errors) once, in the
# plain build; under a sanitizer they would only measure the sanitizer. The
# ThreadSanitizer build runs the threaded tests only, so builds only them.
phase "build Release" build build Release all
phase "build ASan+UBSan" build build-asan RelWithDebInfo all -DTALVENOR_SANITIZE=address -DTALVENOR_BENCH=OFF
phase "build TSan (threaded)" build build-tsan RelWithDebInfo threaded_tests -DTALVENOR_SANITIZE=thread \
    -DTALVENOR_BENCH=OFF
phase "build fuzz (clang)" scripts/test-fuzz.sh --build-only
stop_on_failure
phase "style: format, naming, braces, shell" scripts/check-style.sh build

eval "$(scripts/server-pulseaudio.sh start)"
trap 'scripts/server-pulseaudio.sh stop; summary' EXIT

phase "test Release" run_tests build
phase "test PipeWire (one at a time)" scripts/test-pipewire.sh build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    phase "test ASan+UBSan" run_tests build-asan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:atexit_sleep_ms=0 \
    phase "test TSan (threaded)" run_tests build-tsan -L threaded
# The Debian packages, built from a copy of the tree, linted, installed and
# run from their installed paths, then purged.
phase "package: build, lint, install, run, purge" scripts/package-check.sh
phase "soak 70 s" scripts/test-soak.sh --seconds 70 build
phase "fuzz 45 s per target" scripts/test-fuzz.sh 45
exit $status
