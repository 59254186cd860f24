#!/bin/bash
# A real Speech Dispatcher with a private configuration (its own
# configuration, log, runtime and home directories, a free TCP port on
# 127.0.0.1) loads the installed sd_vela, once with audio through a Vela
# player on the capture: device and once with audio handed to the server
# (which plays it on ALSA's null device). spd-say -w must give audio of a
# plausible length; the Python client must see its marks in order, stop and
# pause. The server started here is always stopped.
#   speechd_test.sh PREFIX     (a tree made by cmake --install)
set -uo pipefail
prefix=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
module=$prefix/lib/speech-dispatcher-modules/sd_vela
python=/usr/bin/python3  # the interpreter Debian's python3-speechd belongs to
work=$(mktemp -d)
server=
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2> /dev/null
        wait "$server" 2> /dev/null
        server=
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP  # the EXIT trap stops the server then too
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

for f in "$module" "$prefix/share/vela/speech-dispatcher/vela.conf"; do
    [ -e "$f" ] || { echo "FAIL not installed: $f"; exit 1; }
done

port=
start_server() {  # start_server DIR: the server of DIR's configuration on a free port ($port)
    local dir=$1 attempt tries
    for attempt in 1 2 3; do  # another program may take the port first
        port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        HOME=$dir/home XDG_RUNTIME_DIR=$dir/run XDG_CONFIG_HOME=$dir/home/.config XDG_CACHE_HOME=$dir/home/.cache \
            VELA_AUDIO_DEVICE=capture:$dir/spd.wav \
            timeout 300 speech-dispatcher -s -t 0 -C "$dir/conf" -L "$dir/log" -c inet_socket -p "$port" \
            -P "$dir/speechd.pid" > "$dir/server.out" 2>&1 &
        server=$!
        # Ready when the port answers (up to a minute on a busy machine).
        for ((tries = 0; tries < 600; tries++)); do
            (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && return 0
            kill -0 "$server" 2> /dev/null || break
            sleep 0.1
        done
        stop_server
    done
    return 1
}

run() {  # run AUDIO-OUTPUT: one server, its checks, its end
    local mode=$1 dir=$work/$1
    mkdir -p "$dir/conf/modules" "$dir/log" "$dir/run" "$dir/home"
    cp "$prefix/share/vela/speech-dispatcher/vela.conf" "$dir/conf/modules/vela.conf"
    printf 'VelaAudioOutput "%s"\n' "$mode" >> "$dir/conf/modules/vela.conf"
    cat > "$dir/conf/speechd.conf" <<CONF
LogLevel 4
AudioOutputMethod "alsa"
AudioALSADevice "null"
DefaultLanguage "en-US"
AddModule "vela" "$module" "vela.conf"
DefaultModule vela
CONF
    if ! start_server "$dir"; then
        fail "$mode: the server did not start"; cat "$dir/server.out" "$dir/log/"*.log 2> /dev/null | tail -20
        return
    fi
    export SPEECHD_ADDRESS=inet_socket:127.0.0.1:$port
    if ! timeout 120 spd-say -o vela -w "Hello from Vela, speaking through Speech Dispatcher."; then
        fail "$mode: spd-say"
    elif [ "$mode" = device ]; then
        local seconds
        seconds=$("$python" -c 'import sys, wave; w = wave.open(sys.argv[1]); print(w.getnframes() / w.getframerate())' \
                  "$dir/spd.wav" 2> /dev/null)
        if ! "$python" -c 'import sys; sys.exit(not 1.5 <= float(sys.argv[1] or 0) <= 20)' "${seconds:-0}"; then
            fail "$mode: spd-say gave ${seconds:-no} seconds of audio"
        fi
    fi
    # Speech Dispatcher 0.11.4 (Debian 12) never tells its client that a
    # message playing through its own audio was paused: the module's 704
    # PAUSE arrives, but the server's audio queue misses the end it waits for.
    local pause=
    [ "$mode" = server ] && pause=--no-pause
    if ! timeout 240 "$python" "$here/speechd_client_test.py" 127.0.0.1 "$port" $pause; then
        fail "$mode: Python client"
        tail -30 "$dir/log/vela.log" "$dir/log/speech-dispatcher.log"
    fi
    unset SPEECHD_ADDRESS
    stop_server
}

run device
run server
[ $failures -eq 0 ] && echo "speech-dispatcher with sd_vela: all passed"
exit $((failures > 0))
