# shellcheck shell=bash
# What the private sound servers (server-pulseaudio.sh, server-pipewire.sh)
# share: the folder, the client variables, waiting, stopping by pid file and
# the start|env|stop commands. Sourced, never run. The server script sets
# server_name (for messages) and default_folder before sourcing it, then
# client_env (NAME=value pairs a client needs), and defines
# start_server, which starts the daemons, writes runtime/pids (every daemon)
# and runtime/pid (the one libpulse clients talk to) and makes the sinks.

: "${server_name:?}" "${default_folder:?}"
client_env=()
command_name=${1:-}
folder=${2:-${TALVENOR_PULSE_DIR:-$default_folder}}
runtime="$folder/runtime"

print_env() {
    local pair
    for pair in "${client_env[@]}"; do
        printf "export %s='%s'\n" "${pair%%=*}" "${pair#*=}"
    done
}

with_env() {
    env "${client_env[@]}" "$@"
}

running() {
    local pid
    pid=$(cat "$runtime/pid" 2>/dev/null) && kill -0 "$pid" 2>/dev/null && with_env pactl info >/dev/null 2>&1
}

require_programs() {
    local program
    for program in "$@"; do
        command -v "$program" >/dev/null || {
            echo "$server_name: $program is not installed" >&2
            exit 1
        }
    done
}

# A fresh folder with the client's cookie and configuration (no autospawn).
make_folder() {
    rm -rf "$folder"
    mkdir -p "$runtime" "$@"
    chmod 700 "$folder" "$runtime"
    head -c 256 /dev/urandom >"$folder/cookie"
    printf 'autospawn = no\n' >"$folder/client.conf"
}

wait_for() {  # wait_for WHAT COMMAND...: up to ten seconds
    local what=$1
    shift
    for _ in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "$server_name: no $what after ten seconds" >&2
    return 1
}

stop_daemons() {
    local pids pid
    pids=$(cat "$runtime/pids" 2>/dev/null) || return 0
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $pids; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    done
}

fail() {
    echo "$server_name: the sound server did not start; its log:" >&2
    cat "$folder/log" >&2 2>/dev/null || true
    stop_daemons
    exit 1
}

run_command() {
    case "$command_name" in
    start)
        running || { stop_daemons; start_server; }
        print_env
        ;;
    env) print_env ;;
    stop)
        stop_daemons
        rm -rf "$folder"
        ;;
    *)
        echo "usage: $0 start|env|stop [FOLDER]" >&2
        exit 2
        ;;
    esac
}
