#!/bin/bash
# A pool of two vela-servers behind HAProxy on loopback, configured by
# deploy/haproxy.cfg with its addresses replaced:
#  1. one server is killed in the middle of a session: the client, with
#     bAutoReconnect 1, completes the session through the other;
#  2. one server is drained (SIGQUIT) with sessions in progress and more
#     sessions starting: no session is lost and the drained server exits 0.
# Every wait is for a state (a file, a log line, a process), bounded.
#
# usage: haproxy_failover.sh VELA_SERVER SERVER_SPEAK VOICE_DIR SOURCE_DIR
set -euo pipefail
server_bin=$1 speak=$2 voices=$3 src=$4
command -v haproxy >/dev/null || { echo "haproxy is not installed" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.log; do echo "--- $f" >&2; tail -n 30 "$f" >&2; done
    exit 1
}
# wait_for DESCRIPTION COMMAND...: until the command succeeds, at most 30 s.
wait_for() {
    local what=$1; shift
    for _ in $(seq 3000); do "$@" && return 0; sleep 0.01; done
    fail "timed out waiting for $what"
}
has_line() { grep -q -- "$2" "$1" 2>/dev/null; }
count_lines() { grep -c -- "$2" "$1" 2>/dev/null || true; }
# A health check shows as a connection closed with no request.
checked() { has_line "$1" "closed by client, 0 requests"; }
checked_twice() { [ "$(count_lines "$1" "closed by client, 0 requests")" -ge 2 ]; }

# start_server NAME PORT: a server in the background; sets its pid and port.
declare -A spid sport aport
start_server() {
    local name=$1 port=$2
    "$server_bin" --listen "127.0.0.1:$port" --agent-port "${aport[$name]:-0}" --lib "$voices" --log "$work/$name.log" &
    spid[$name]=$!
    pids+=("${spid[$name]}")
    wait_for "$name listening" has_line "$work/$name.log" "listening on"
    wait_for "$name ready" has_line "$work/$name.log" ": ready,"
    sport[$name]=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$work/$name.log" | tail -n 1 | cut -d: -f2)
    aport[$name]=$(grep -o 'agent on 127.0.0.1:[0-9]*' "$work/$name.log" | tail -n 1 | cut -d: -f2)
}
open_sessions() { "$speak" "127.0.0.1:${sport[$1]}" --counters; }
declare -A backend=([a]=tts1 [b]=tts2)

text="$work/text"
# About three minutes of speech: more than the sockets between server and
# client buffer, so the sessions are still streaming when a server goes.
for _ in $(seq 42); do printf 'The quick brown fox jumps over the lazy dog, and then it runs far into the woods. '; done > "$text"

start_server a 0
start_server b 0
front=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -e "s/^    log \/dev\/log local0/    log stderr format short local0 warning/" \
    -e "s/bind 10\.0\.0\.10:5600/bind 127.0.0.1:$front/" \
    -e "s/server tts1 10\.0\.0\.11:5600 check/server tts1 127.0.0.1:${sport[a]} check agent-port ${aport[a]}/" \
    -e "s/server tts2 10\.0\.0\.12:5600 check/server tts2 127.0.0.1:${sport[b]} check agent-port ${aport[b]}/" \
    -e "s/ inter 2s/ inter 200ms/" -e "s/agent-inter 1s/agent-inter 100ms/" \
    "$src/deploy/haproxy.cfg" > "$work/haproxy.cfg"
grep -q "127.0.0.1:${sport[b]}" "$work/haproxy.cfg" || fail "deploy/haproxy.cfg no longer has the expected lines"
haproxy -f "$work/haproxy.cfg" -db > "$work/haproxy.log" 2>&1 &
pids+=($!)
# Both servers pass the health check: each has seen a check connection.
wait_for "health checks of a" checked "$work/a.log"
wait_for "health checks of b" checked "$work/b.log"

# speak N: a session through HAProxy that holds after its first block until
# $work/goN exists; its exit status lands in $work/speakN.status.
speak_through() {
    local n=$1
    ( set +e; "$speak" "127.0.0.1:$front" 0 "$text" "$work/audio$n" --auto-reconnect --tries 10 --hold "$work/go$n" \
        > "$work/speak$n.out"; echo $? > "$work/speak$n.status" ) &
}
finished() { [ -s "$work/speak$1.status" ]; }
succeeded() { finished "$1" && [ "$(cat "$work/speak$1.status")" = 0 ]; }

echo "1. a server killed in the middle of a session"
speak_through 1
wait_for "session 1 under way" test -e "$work/go1.started"
if [ "$(open_sessions a)" = 1 ]; then victim=a other=b; else victim=b other=a; fi
[ "$(open_sessions $victim)" = 1 ] || fail "no server has the session open"
kill -9 "${spid[$victim]}"
wait "${spid[$victim]}" 2>/dev/null || true
touch "$work/go1"
wait_for "session 1 to end" finished 1
succeeded 1 || fail "session 1 failed: $(cat "$work/speak1.out")"
has_line "$work/$other.log" ": complete, format 0" || fail "the session did not complete on $other"
echo "   completed through $other: $(cat "$work/speak1.out")"

echo "2. a server drained with sessions in progress"
mv "$work/$victim.log" "$work/$victim-killed.log"
start_server "$victim" "${sport[$victim]}"
# Up again for HAProxy after two passed checks (rise 2), if it was ever
# marked down.
wait_for "HAProxy to see $victim again" checked_twice "$work/$victim.log"
for n in 2 3 4 5; do speak_through $n; done
for n in 2 3 4 5; do wait_for "session $n under way" test -e "$work/go$n.started"; done
drained=a
[ "$(open_sessions a)" -ge 1 ] || drained=b
in_progress=$(open_sessions $drained)
kill -QUIT "${spid[$drained]}"
wait_for "$drained draining" has_line "$work/$drained.log" "draining:"
# New sessions go elsewhere once HAProxy has read "drain" from the agent.
wait_for "HAProxy to drain $drained" has_line "$work/haproxy.log" "${backend[$drained]} enters drain state"
# Sessions that start now go to the other server.
for n in 6 7; do speak_through $n; done
for n in 2 3 4 5 6 7; do touch "$work/go$n"; done
for n in 2 3 4 5 6 7; do
    wait_for "session $n to end" finished $n
    succeeded $n || fail "session $n failed: $(cat "$work/speak$n.out")"
done
status=0
wait "${spid[$drained]}" || status=$?
[ "$status" = 0 ] || fail "the drained server exited with $status"
done_there=$(count_lines "$work/$drained.log" ": complete, format 0")
[ "$done_there" -ge "$in_progress" ] || fail "$in_progress sessions were in progress on $drained, $done_there completed there"
echo "   drained $drained: the $in_progress sessions in progress completed there, $done_there in all, none lost"
echo "PASS"
