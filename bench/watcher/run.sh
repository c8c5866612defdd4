#!/usr/bin/env bash
# Watcher benchmark on a private headless sound server: the cost of one tick
# (Google Benchmark, when the build has it) and the watcher's CPU share over
# SECONDS of an idle desktop-like load against a pactl + fuser shell loop.
#
#   bench/watcher/run.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${2:-build}

command -v fuser >/dev/null || { echo "watcher bench: fuser (package psmisc) is not installed" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target talvenor-helper-watch-test watcher_test_recorder >/dev/null
if cmake --build "$build" --target watcher_tick_bench >/dev/null 2>&1; then
    "$build/bench/watcher/watcher_tick_bench" --benchmark_min_time=2
fi

# TALVENOR_SOUND_SERVER=pipewire: a private PipeWire instead of PulseAudio.
daemon=scripts/server-pulseaudio.sh
[ "${TALVENOR_SOUND_SERVER:-}" = pipewire ] && daemon=scripts/server-pipewire.sh
server="/tmp/talvenor-bench-watch-$(basename "$daemon" .sh)-$(id -u)"
server_env=$("$daemon" start "$server")
eval "$server_env"
trap '"$daemon" stop "$server"' EXIT
python3 bench/watcher/measure.py "$build/tests/linux_watcher/talvenor-helper-watch-test" \
    "$build/tests/linux_watcher/watcher_test_recorder" "$seconds"
