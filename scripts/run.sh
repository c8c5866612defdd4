#!/usr/bin/env bash
# The helper's main job end to end on a Debian machine: installs what is
# missing, builds into build/, plays a test tone into the default output and
# records it through build/talvenor-host into build/talvenor-capture.wav.
#
# On a desktop the running sound server (PulseAudio, or PipeWire through
# pipewire-pulse) is used and no second one is started: you will hear the
# tone. Only when no sound server is reachable does it start a private,
# headless one with a null sink, and stops it at the end.
#
#   scripts/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-5}
output=build/talvenor-capture.wav

scripts/install-packages.sh scripts/packages/build.list scripts/packages/run.list

echo "== building into build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target talvenor-helper talvenor-host

tone=$(mktemp /tmp/talvenor-tone-XXXXXX.raw)
private_server=""
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    rm -f "$tone"
    if [ -n "$private_server" ]; then
        scripts/server-pulseaudio.sh stop "$private_server"
    fi
}
trap cleanup EXIT

if pactl info >/dev/null 2>&1; then
    server_name=$(pactl info | sed -n 's/^Server Name: //p')
    case "$server_name" in
    *PipeWire*) kind="PipeWire (through pipewire-pulse)" ;;
    *) kind="PulseAudio" ;;
    esac
    echo "== using the running sound server: $kind, $server_name"
else
    echo "== no sound server reachable: starting a private headless one"
    # A desktop server would have been reachable; only a bare machine gets here.
    command -v pulseaudio >/dev/null || scripts/install-packages.sh pulseaudio
    private_server="/tmp/talvenor-run-pulse-$(id -u)"
    # An assignment keeps the start's status, which set -e stops on; an eval
    # of its output would not.
    server_env=$(scripts/server-pulseaudio.sh start "$private_server")
    eval "$server_env"
fi
echo "== default output: $(pactl get-default-sink)"

# A 440 Hz square wave at -20 dBFS, 48 kHz mono 16-bit, a second longer
# than the recording, made without any tool beyond the shell: 55 samples
# high, 54 low.
period="$(printf '\\xcd\\x0c%.0s' $(seq 55))$(printf '\\x33\\xf3%.0s' $(seq 54))"
periods=$(awk -v seconds="$seconds" 'BEGIN { printf "%d", (seconds + 1) * 48000 / 109 }')
for _ in $(seq "$periods"); do printf '%b' "$period"; done >"$tone"

echo "== recording $seconds s while the tone plays"
# The tone is played the way call audio plays, with a short latency, and
# from before the recording starts to after it ends: the sink's monitor
# (what the helper records) hands on only what the sink renders while
# something plays, so a recording longer than the tone held only the tone's
# seconds.
paplay --latency-msec=20 --raw --format=s16le --rate=48000 --channels=1 "$tone" &
player=$!
sleep 0.5
status=0
build/talvenor-host record "$output" --seconds "$seconds" || status=$?
wait "$player" || echo "== paplay could not play the tone"

if [ "$status" -ne 0 ]; then
    echo "== the capture failed (status $status)"
    exit "$status"
fi
# What the WAV holds: its data after the 44-byte header, 48 000 bytes a
# second. A recording much shorter than asked for is a fault, not a demo.
bytes=$(stat -c %s "$output")
recorded=$(awk -v bytes="$bytes" 'BEGIN { printf "%.1f", (bytes - 44) / 48000 }')
echo "== done: $output (24 kHz mono 16-bit WAV, $recorded s)"
if ! awk -v recorded="$recorded" -v asked="$seconds" 'BEGIN { exit !(recorded >= asked - 0.5) }'; then
    echo "== the WAV holds $recorded s of the $seconds s asked for"
    exit 1
fi
