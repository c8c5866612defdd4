#!/usr/bin/env bash
# A private, headless PulseAudio for tests and for machines without a sound
# server: its own runtime folder, no autospawn, never exits on idle, two null
# sinks (output devices at different rates) and a null source (a microphone).
#
#   scripts/pulse-daemon.sh start [FOLDER]  start it (if not running yet) and
#                                           print the variables to export
#   scripts/pulse-daemon.sh env [FOLDER]    print the variables to export
#   scripts/pulse-daemon.sh stop [FOLDER]   stop it and remove its folder
#
# FOLDER defaults to $TALVENOR_PULSE_DIR, else /tmp/talvenor-pulse-$UID.
# Use it as:  eval "$(scripts/pulse-daemon.sh start)"
#
# Clients reach it through PULSE_SERVER; PULSE_RUNTIME_PATH, PULSE_STATE_PATH,
# PULSE_COOKIE and PULSE_CLIENTCONFIG keep them away from any other server
# and from the user's files. Running as root (as CI does) works without
# --system: the daemon keeps to its own folder and needs no system account.
set -euo pipefail

command_name=${1:-}
folder=${2:-${TALVENOR_PULSE_DIR:-/tmp/talvenor-pulse-$(id -u)}}
runtime="$folder/runtime"
socket="$runtime/native"

print_env() {
    cat <<VARS
export TALVENOR_PULSE_DIR='$folder'
export PULSE_SERVER='unix:$socket'
export PULSE_RUNTIME_PATH='$runtime'
export PULSE_STATE_PATH='$folder/state'
export PULSE_COOKIE='$folder/cookie'
export PULSE_CLIENTCONFIG='$folder/client.conf'
VARS
}

with_env() {
    env TALVENOR_PULSE_DIR="$folder" PULSE_SERVER="unix:$socket" PULSE_RUNTIME_PATH="$runtime" \
        PULSE_STATE_PATH="$folder/state" PULSE_COOKIE="$folder/cookie" \
        PULSE_CLIENTCONFIG="$folder/client.conf" "$@"
}

# The daemon writes its own pid file into its runtime folder.
daemon_pid() {
    cat "$runtime/pid" 2>/dev/null
}

running() {
    local pid
    pid=$(daemon_pid) && kill -0 "$pid" 2>/dev/null && with_env pactl info >/dev/null 2>&1
}

start() {
    if running; then
        print_env
        return
    fi
    command -v pulseaudio >/dev/null || { echo "pulse-daemon: pulseaudio is not installed" >&2; exit 1; }
    command -v pactl >/dev/null || { echo "pulse-daemon: pactl (pulseaudio-utils) is not installed" >&2; exit 1; }
    rm -rf "$folder"
    mkdir -p "$runtime" "$folder/state"
    chmod 700 "$folder" "$runtime" "$folder/state"
    head -c 256 /dev/urandom >"$folder/cookie"
    printf 'autospawn = no\n' >"$folder/client.conf"

    # -n: no default script, only the modules below. setsid keeps the daemon
    # out of the caller's process group and terminal.
    with_env setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=yes \
        --realtime=no --high-priority=no --disallow-exit --log-target=file:"$folder/log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
        -L "module-null-sink sink_name=talvenor_speakers format=float32le rate=48000 channels=2 sink_properties='device.description=\"Talvenor Speakers\"'" \
        -L "module-null-sink sink_name=talvenor_headset format=float32le rate=44100 channels=1 sink_properties='device.description=\"Talvenor Headset\"'" \
        -L "module-null-source source_name=talvenor_microphone rate=48000 channels=1 description=Talvenor-Microphone" \
        </dev/null >/dev/null 2>&1 &
    local launcher=$!

    for _ in $(seq 100); do
        if with_env pactl info >/dev/null 2>&1; then
            with_env pactl set-default-sink talvenor_speakers
            with_env pactl set-default-source talvenor_microphone
            print_env
            return
        fi
        kill -0 "$launcher" 2>/dev/null || break
        sleep 0.1
    done
    echo "pulse-daemon: the sound server did not start; its log:" >&2
    cat "$folder/log" >&2 2>/dev/null || true
    exit 1
}

stop() {
    local pid
    if pid=$(daemon_pid); then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$folder"
}

case "$command_name" in
start) start ;;
env) print_env ;;
stop) stop ;;
*)
    echo "usage: $0 start|env|stop [FOLDER]" >&2
    exit 2
    ;;
esac
