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

# TALVENOR_SOUND_SERVER=pipewire: a private PipeWire instead of PulseAudio.
daemon=scripts/pulse-daemon.sh
[ "${TALVENOR_SOUND_SERVER:-}" = pipewire ] && daemon=scripts/pipewire-daemon.sh
server="/tmp/talvenor-bench-$(basename "$daemon" .sh)-$(id -u)"
eval "$("$daemon" start "$server")"
trap '"$daemon" stop "$server"' EXIT
# The sound server's own processes: their CPU time is part of the capture's.
server_pids=$(cat "$server/runtime/pids" 2>/dev/null || cat "$server/runtime/pid")
server_cpu() {  # clock ticks of user and system time, summed
    local pid total=0
    for pid in $server_pids; do
        total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
    done
    echo "$total"
}
before=$(server_cpu)
python3 bench/capture/measure.py "$build/talvenor-helper" "$seconds"
echo "sound server ($(basename "$daemon" .sh)) CPU during the run: $(( ($(server_cpu) - before) * 1000 / $(getconf CLK_TCK) )) ms"
