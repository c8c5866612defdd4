#!/usr/bin/env bash
# The sound-server tests once more on PipeWire, as most current desktops run
# it: every test program that starts a private sound server (the tests
# labelled sound_server) gets a headless PipeWire with WirePlumber and
# pipewire-pulse (scripts/pipewire-daemon.sh) instead of PulseAudio.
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
    local missing=() package sudo=""
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "== installing: ${missing[*]}"
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

run() {
    local build=$1
    shift
    echo "== testing $build on PipeWire"
    TALVENOR_SOUND_SERVER=pipewire ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 \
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
