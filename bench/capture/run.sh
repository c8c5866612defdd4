#!/usr/bin/env bash
# Capture benchmark: the helper against parec at 20 ms and 100 ms latency and
# at 24 kHz mono, recording the same played audio on a private headless sound
# server, in alternating phases over several rounds (see measure.py).
#
#   bench/capture/run.sh [pulseaudio|pipewire] [WINDOW_SECONDS] [ROUNDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
server=${1:-${TALVENOR_SOUND_SERVER:-pulseaudio}}
window=${2:-10}
rounds=${3:-3}
build=${4:-build}

case "$server" in
pulseaudio) daemon=scripts/server-pulseaudio.sh ;;
pipewire) daemon=scripts/server-pipewire.sh ;;
*)
    echo "usage: $0 [pulseaudio|pipewire] [WINDOW_SECONDS] [ROUNDS] [BUILD_DIR]" >&2
    exit 2
    ;;
esac

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice cmake --build "$build" -j2 --target talvenor-helper >/dev/null

folder="/tmp/talvenor-bench-$server-$(id -u)"
server_env=$("$daemon" start "$folder")
eval "$server_env"
trap '"$daemon" stop "$folder"' EXIT
# Every process of the sound server: PulseAudio's one daemon, or pipewire,
# wireplumber and pipewire-pulse.
pids=$(paste -sd, "$TALVENOR_PULSE_DIR/runtime/pids")
pactl info | grep -E '^Server (Name|Version)'
python3 bench/capture/measure.py "$build/talvenor-helper" --server-pids "$pids" --window "$window" --rounds "$rounds"
