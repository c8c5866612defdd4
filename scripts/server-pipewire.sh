#!/usr/bin/env bash
# A private, headless PipeWire for tests: the daemon, its session manager
# (WirePlumber) and its pulse-protocol server (pipewire-pulse), all in a
# folder of their own, without D-Bus, without any hardware monitor; then the
# same two null sinks and microphone as scripts/server-pulseaudio.sh, made the
# same way (pactl load-module).
#
#   scripts/server-pipewire.sh start [FOLDER]  start it (if not running yet)
#                                              and print the variables to export
#   scripts/server-pipewire.sh env [FOLDER]    print the variables to export
#   scripts/server-pipewire.sh stop [FOLDER]   stop it and remove its folder
#
# FOLDER defaults to $TALVENOR_PULSE_DIR, else /tmp/talvenor-pipewire-$UID.
# Use it as:  server_env=$(scripts/server-pipewire.sh start) && eval "$server_env"
# (eval "$(... start)" would go on when the start fails).
#
# libpulse clients reach pipewire-pulse through PULSE_SERVER; native PipeWire
# clients find the daemon's socket through PIPEWIRE_RUNTIME_DIR. The file
# runtime/pid holds pipewire-pulse's pid (the server libpulse clients talk
# to, which a test may kill as a crash would); runtime/pids holds all three.
set -euo pipefail

server_name=server-pipewire
default_folder=/tmp/talvenor-pipewire-$(id -u)
# shellcheck source=scripts/server-common.sh
. "$(dirname "$0")/server-common.sh"

socket="$runtime/pulse/native"
client_env=(TALVENOR_PULSE_DIR="$folder" PULSE_SERVER="unix:$socket" PULSE_RUNTIME_PATH="$runtime/pulse"
    PULSE_STATE_PATH="$folder/state/pulse" PULSE_COOKIE="$folder/cookie"
    PULSE_CLIENTCONFIG="$folder/client.conf" PIPEWIRE_RUNTIME_DIR="$runtime")

# The daemons see only their own folders: no session bus, no display, the
# configuration written below before the system's.
daemon_env=(-u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY -u PIPEWIRE_REMOTE
    XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$folder/config" XDG_STATE_HOME="$folder/state"
    XDG_DATA_HOME="$folder/data" PIPEWIRE_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime/pulse"
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$folder/no-bus")

# WirePlumber 0.4 reads its Lua configuration from every configuration
# folder, a file of the user's folder replacing the system's file of the same
# name. These replace the files that switch the monitors on, leave Bluetooth
# out and keep the portal's permission store (a D-Bus service) away.
write_config() {
    local wireplumber="$folder/config/wireplumber"
    mkdir -p "$wireplumber/main.lua.d" "$wireplumber/policy.lua.d"
    cat >"$wireplumber/wireplumber.conf" <<'CONF'
context.properties = {
  log.level = 2
  wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-session-manager }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = main.lua, type = config/lua }
  { name = policy.lua, type = config/lua }
]
CONF
    cat >"$wireplumber/main.lua.d/51-talvenor-no-portal.lua" <<'LUA'
default_access.properties["enable-flatpak-portal"] = false
LUA
    # Replaces the system's file of this name: everything but the ALSA, V4L2
    # and libcamera monitors.
    cat >"$wireplumber/main.lua.d/90-enable-all.lua" <<'LUA'
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
LUA
}

start_server() {
    require_programs pipewire wireplumber pipewire-pulse pactl
    make_folder "$folder/state/pulse" "$folder/config" "$folder/data"
    write_config

    # setsid keeps the daemons out of the caller's process group and terminal.
    # Each is started as a plain command, so $! is the daemon's own pid.
    env "${daemon_env[@]}" setsid pipewire </dev/null >>"$folder/log" 2>&1 &
    echo $! >"$runtime/pids"
    wait_for "the daemon's socket" test -S "$runtime/pipewire-0" || fail
    env "${daemon_env[@]}" setsid wireplumber </dev/null >>"$folder/log" 2>&1 &
    echo $! >>"$runtime/pids"
    env "${daemon_env[@]}" setsid pipewire-pulse </dev/null >>"$folder/log" 2>&1 &
    echo $! >>"$runtime/pids"
    echo $! >"$runtime/pid"
    wait_for "pipewire-pulse" with_env pactl info || fail

    with_env pactl load-module module-null-sink sink_name=talvenor_speakers format=float32le rate=48000 \
        channels=2 "sink_properties='device.description=\"Talvenor Speakers\"'" >/dev/null
    with_env pactl load-module module-null-sink sink_name=talvenor_headset format=float32le rate=44100 \
        channels=1 "sink_properties='device.description=\"Talvenor Headset\"'" >/dev/null
    # A null sink made with the source media class is a microphone that
    # records silence (pipewire-pulse has no null-source module).
    with_env pactl load-module module-null-sink media.class=Audio/Source/Virtual sink_name=talvenor_microphone \
        rate=48000 channels=1 sink_properties=device.description=Talvenor-Microphone >/dev/null
    with_env pactl set-default-sink talvenor_speakers
    with_env pactl set-default-source talvenor_microphone
    # The session manager names the defaults a moment later.
    wait_for "the default sink" default_is talvenor_speakers || fail
}

default_is() {
    [ "$(with_env pactl get-default-sink 2>/dev/null)" = "$1" ]
}

run_command
