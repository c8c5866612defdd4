#!/usr/bin/env bash
# A private, headless PulseAudio for tests and for machines without a sound
# server: its own runtime folder, no autospawn, never exits on idle, two null
# sinks (output devices at different rates) and a null source (a microphone).
#
#   scripts/server-pulseaudio.sh start [FOLDER]  start it (if not running yet)
#                                                and print the variables to export
#   scripts/server-pulseaudio.sh env [FOLDER]    print the variables to export
#   scripts/server-pulseaudio.sh stop [FOLDER]   stop it and remove its folder
#
# FOLDER defaults to $TALVENOR_PULSE_DIR, else /tmp/talvenor-pulse-$UID.
# Use it as:  server_env=$(scripts/server-pulseaudio.sh start) && eval "$server_env"
# (eval "$(... start)" would go on when the start fails).
#
# Clients reach it through PULSE_SERVER; PULSE_RUNTIME_PATH, PULSE_STATE_PATH,
# PULSE_COOKIE and PULSE_CLIENTCONFIG keep them away from any other server
# and from the user's files. Running as root (as CI does) works without
# --system: the daemon keeps to its own folder and needs no system account.
set -euo pipefail

server_name=server-pulseaudio
default_folder=/tmp/talvenor-pulse-$(id -u)
# shellcheck source=scripts/server-common.sh
. "$(dirname "$0")/server-common.sh"

socket="$runtime/native"
client_env=(TALVENOR_PULSE_DIR="$folder" PULSE_SERVER="unix:$socket" PULSE_RUNTIME_PATH="$runtime"
    PULSE_STATE_PATH="$folder/state" PULSE_COOKIE="$folder/cookie" PULSE_CLIENTCONFIG="$folder/client.conf")

start_server() {
    require_programs pulseaudio pactl
    make_folder "$folder/state"
    chmod 700 "$folder/state"

    # -n: no default script, only the modules below. setsid keeps the daemon
    # out of the caller's process group and terminal; started as a plain
    # command, $! is the daemon's own pid (it also writes runtime/pid).
    env "${client_env[@]}" setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=yes \
        --realtime=no --high-priority=no --disallow-exit --log-target=file:"$folder/log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
        -L "module-null-sink sink_name=talvenor_speakers format=float32le rate=48000 channels=2 sink_properties='device.description=\"Talvenor Speakers\"'" \
        -L "module-null-sink sink_name=talvenor_headset format=float32le rate=44100 channels=1 sink_properties='device.description=\"Talvenor Headset\"'" \
        -L "module-null-source source_name=talvenor_microphone rate=48000 channels=1 description=Talvenor-Microphone" \
        </dev/null >/dev/null 2>&1 &
    echo $! >"$runtime/pids"
    wait_for "answer from the daemon" with_env pactl info || fail
    with_env pactl set-default-sink talvenor_speakers
    with_env pactl set-default-source talvenor_microphone
}

run_command
