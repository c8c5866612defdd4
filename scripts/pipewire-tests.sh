#!/usr/bin/env bash
# The sound-server tests (labelled sound_server) once more on PipeWire, as
# most current desktops run it: every test program that starts a private
# sound server gets a headless PipeWire with WirePlumber and pipewire-pulse
# (scripts/pipewire-daemon.sh) instead of PulseAudio.
#
#   scripts/pipewire-tests.sh install               installs what these runs need
#   scripts/pipewire-tests.sh run BUILD [CTEST...]  runs them in the build folder BUILD
set -euo pipefail
cd "$(dirname "$0")/.."

# The daemons, the client library's headers (the backend asks the graph for
# its cameras) and GStreamer's PipeWire elements for a camera and its user.
packages=(pipewire pipewire-bin pipewire-pulse wireplumber libpipewire-0.3-dev gstreamer1.0-pipewire
    gstreamer1.0-tools gstreamer1.0-plugins-base pulseaudio-utils)

install() {
    scripts/install-packages.sh "${packages[@]}"
}

run() {
    local build=$1
    shift
    echo "== testing $build on PipeWire"
    # One at a time: two PipeWire graphs on a busy machine miss their timers
    # and drop audio, which the bit-exact tests would take for a fault.
    TALVENOR_SOUND_SERVER=pipewire ctest --test-dir "$build" --output-on-failure -j 1 --timeout 300 \
        -L sound_server "$@"
}

case "${1:-}" in
install) install ;;
run)
    [ $# -ge 2 ] || { echo "usage: $0 run BUILD [CTEST OPTIONS...]" >&2; exit 2; }
    shift
    run "$@"
    ;;
*)
    echo "usage: $0 install | run BUILD [CTEST OPTIONS...]" >&2
    exit 2
    ;;
esac
