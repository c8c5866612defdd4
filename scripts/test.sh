#!/usr/bin/env bash
# Builds the helper and runs every test on a Debian machine: installs what is
# missing, builds three ways with warnings as errors (plain, in the Release
# configuration a packager uses; AddressSanitizer with
# UndefinedBehaviorSanitizer; ThreadSanitizer for the tests that start
# threads), starts a private headless PulseAudio and runs CTest on each.
#
#   scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    uuid-dev libpulse-dev libical-dev pulseaudio pulseaudio-utils locales tzdata procps
    clang-14 libclang-rt-14-dev)
scripts/install-packages.sh "${packages[@]}"
if [ -x scripts/calendar-test-setup.sh ]; then
    scripts/calendar-test-setup.sh
fi
scripts/pipewire-tests.sh install
[ -x scripts/calendar-service-test-setup.sh ] && scripts/calendar-service-test-setup.sh

jobs=$(nproc)
build() {  # build DIR BUILD_TYPE TARGET [cmake options...]
    local dir=$1 type=$2 target=$3
    shift 3
    echo "== building $target in $dir ($type)"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DTALVENOR_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" --target "$target"
}
build build Release all
# Benchmarks are built (and so compiled with warnings as errors) once, in the
# plain build; under a sanitizer they would only measure the sanitizer. The
# ThreadSanitizer build runs the threaded tests only, so builds only them.
build build-asan RelWithDebInfo all -DTALVENOR_SANITIZE=address -DTALVENOR_BENCH=OFF
build build-tsan RelWithDebInfo threaded_tests -DTALVENOR_SANITIZE=thread -DTALVENOR_BENCH=OFF

eval "$(scripts/pulse-daemon.sh start)"
trap 'scripts/pulse-daemon.sh stop' EXIT

status=0
run_tests() {  # run_tests DIR [ctest options...]
    local dir=$1
    shift
    echo "== testing $dir"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "$@" || status=1
}
run_tests build
scripts/pipewire-tests.sh run build || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests build-asan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:atexit_sleep_ms=0 run_tests build-tsan -L threaded
scripts/soak.sh --seconds 70 build || status=1
scripts/fuzz.sh 45 || status=1
exit $status
