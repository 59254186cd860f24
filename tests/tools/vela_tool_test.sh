#!/bin/bash
# The vela commands: catalogue listings, voice choice, usage errors (exit 2),
# failures named by their error code (exit 1), and speech into a file when
# the library writes files.
set -uo pipefail
vela=$1
lib=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check NAME EXPECTED-STATUS COMMAND... ; output in $work/out, $work/err
    local name=$1 want=$2
    shift 2
    "$@" > "$work/out" 2> "$work/err"
    local got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL $name: exit $got, wanted $want"; cat "$work/out" "$work/err"
        failures=$((failures + 1))
        return 1
    fi
}
expect_text() {  # expect_text NAME FILE PATTERN
    if ! grep -q -- "$3" "$work/$2"; then
        echo "FAIL $1: no \"$3\" in"; cat "$work/$2"
        failures=$((failures + 1))
    fi
}

check voices 0 "$vela" voices --lib "$lib" && expect_text voices out '^28 voices$'
check languages 0 "$vela" languages --lib "$lib" && expect_text languages out '^1049 *Russian'
check domains 0 "$vela" domains --lib "$lib" && expect_text domains out '^0 *General'
check find 0 "$vela" find --lib "$lib" --lang fr-FR --gender male && expect_text find out '^French Male'
check find-by-name 0 "$vela" find --lib "$lib" --lang German && expect_text find-by-name out '^German'
# Both engines in one catalogue: the Flite voices are listed, a choice by
# language and gender goes by priority (the espeak-ng voice), one by name
# finds the Flite voice.
check voices-flite 0 "$vela" voices --lib "$lib" && expect_text voices-flite out '^slt  *0F5C6B2E-8D41-4A7B-9C3E-2B1A7D6E4F05  *language 1033  *female'
check find-female 0 "$vela" find --lib "$lib" --lang en-US --gender female && expect_text find-female out '^English US Female'
check find-flite 0 "$vela" find --lib "$lib" --lang en-US --name kal16 && expect_text find-flite out '^kal16 .* male'
check help 0 "$vela" speak --help && expect_text help out '--voice NAME|ID'
check no-command 2 "$vela"
check unknown-command 2 "$vela" sing && expect_text unknown-command err 'unknown command sing'
check unknown-option 2 "$vela" speak --loud -o "$work/a.wav" hi && expect_text unknown-option err 'unknown option --loud'
check no-destination 2 "$vela" speak --lib "$lib" hello && expect_text no-destination err '-o FILE or --play'
check bad-pitch 2 "$vela" speak --pitch 12 -o "$work/a.wav" hi && expect_text bad-pitch err '--pitch wants a number from 0 to 9'
check bad-format 2 "$vela" speak --format mp3 -o "$work/a.wav" hi && expect_text bad-format err 'unknown format'
check bad-codepage 2 "$vela" speak --codepage 437 -o "$work/a.wav" hi
check no-voice 1 "$vela" speak --lib "$lib" --voice Nobody -o "$work/a.wav" hi && expect_text no-voice err 'no voice "Nobody"'
check no-dir 1 "$vela" voices --lib "$work/nothing" && expect_text no-dir err 'ERR_[A-Z]* ([0-9]*)'
check bad-server 1 "$vela" voices --server "localhost:0" && expect_text bad-server err 'not a port number'
check bad-tries 2 "$vela" voices --server 127.0.0.1:1 --tries 101 && expect_text bad-tries err '--tries wants a number from 0 to 100'
# Nothing listens on port 1 of the loopback address; one attempt each.
check no-server 1 "$vela" voices --server 127.0.0.1:1 --tries 0 && expect_text no-server err 'cannot count the voices'
check no-server-speak 1 "$vela" speak --server 127.0.0.1:1 --tries 0 -o "$work/r.wav" hi &&
    expect_text no-server-speak err 'ERR_[A-Z]* ([0-9]*)'

# Speech into a file: a WAVE file of plausible length, or, while the library
# cannot write files, a failure that names its error code.
if "$vela" speak --lib "$lib" --voice "English US Male" -o "$work/hello.wav" "Hello from the test." \
    > "$work/out" 2> "$work/err"; then
    expect_text speak out 'hello.wav: [0-9.]* s, voice English US Male'
    size=$(stat -c %s "$work/hello.wav")
    if [ "$size" -lt 20000 ]; then echo "FAIL speak: hello.wav has only $size bytes"; failures=$((failures + 1)); fi
else
    expect_text speak-failure err 'cannot write .*: ERR_[A-Z]* ([0-9]*)'
fi

# On the sound card: the capture device writes what is played to a file.
if VELA_AUDIO_DEVICE="capture:$work/played.wav" "$vela" speak --lib "$lib" --voice "German Female" --play \
    "Guten Tag." > "$work/out" 2> "$work/err"; then
    expect_text play out 'played with voice German Female'
    size=$(stat -c %s "$work/played.wav" 2>/dev/null || echo 0)
    if [ "$size" -lt 10000 ]; then echo "FAIL play: played.wav has $size bytes"; failures=$((failures + 1)); fi
else
    expect_text play-failure err 'cannot play on the sound device: ERR_[A-Z]* ([0-9]*)'
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "vela commands work"
