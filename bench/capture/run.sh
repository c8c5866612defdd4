#!/usr/bin/env bash
# Capture benchmark: the helper against parec on the same 30 s of played
# audio, in one run, on a private headless sound server.
#
#   bench/capture/run.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
build=${2:-build}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target talvenor-helper >/dev/null

server="/tmp/talvenor-bench-pulse-$(id -u)"
eval "$(scripts/pulse-daemon.sh start "$server")"
trap 'scripts/pulse-daemon.sh stop "$server"' EXIT
python3 bench/capture/measure.py "$build/talvenor-helper" "$seconds"
