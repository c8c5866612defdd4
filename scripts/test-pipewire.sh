#!/usr/bin/env bash
# The sound-server tests (labelled sound_server) once more on PipeWire, as
# most current desktops run it: every test program that starts a private
# sound server gets a headless PipeWire with WirePlumber and pipewire-pulse
# (scripts/server-pipewire.sh) instead of PulseAudio. The packages come from
# scripts/packages/sound-servers.list.
#
#   scripts/test-pipewire.sh BUILD [CTEST OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -ge 1 ] || { echo "usage: $0 BUILD [CTEST OPTIONS...]" >&2; exit 2; }
build=$1
shift
echo "== testing $build on PipeWire"
# One at a time: two PipeWire graphs on a busy machine miss their timers and
# drop audio, which the bit-exact tests would take for a fault.
TALVENOR_SOUND_SERVER=pipewire ctest --test-dir "$build" --output-on-failure --no-tests=error -j 1 \
    --timeout 300 -L sound_server "$@"
