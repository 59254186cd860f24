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
check no-destination 2 "$vela" speak --lib "$lib" hello && expect_text no-destination err 'say where the speech goes'
check bad-pitch 2 "$vela" speak --pitch 12 -o "$work/a.wav" hi && expect_text bad-pitch err '--pitch wants a number from 0 to 9'
check bad-format 2 "$vela" speak --format mp3 -o "$work/a.wav" hi && expect_text bad-format err 'unknown format'
check bad-codepage 2 "$vela" speak --codepage 437 -o "$work/a.wav" hi
check no-voice 1 "$vela" speak --lib "$lib" --voice Nobody -o "$work/a.wav" hi && expect_text no-voice err 'no voice "Nobody"'
check no-dir 1 "$vela" voices --lib "$work/nothing" && expect_text no-dir err 'ERR_[A-Z]* ([0-9]*)'
check bad-server 1 "$vela" voices --server "localhost:0" && expect_text bad-server err 'not a port number'
check bad-tries 2 "$vela" voices --server 127.0.0.1:1 --tries 101 && expect_text bad-tries err '--tries wants a number from 0 to 100'
# Nothing listens on port 1 of the loopback address; one attempt each.
check no-server 1 "$vela" voices --server 127.0.0.1:1 --tries 0 &&
    expect_text no-server err 'cannot reach the server 127.0.0.1:1 (1 attempt): ERR_CONNECT (31)'
check no-server-speak 1 "$vela" speak --server 127.0.0.1:1 --tries 0 -o "$work/r.wav" hi &&
    expect_text no-server-speak err 'ERR_[A-Z]* ([0-9]*)'

# Speech into a file: a WAVE file of plausible length, or, while the library
# cannot write files, a failure that names its error code.
if "$vela" speak --lib "$lib" --voice "English US Male" -o "$work/hello.wav" "Hello from the test." \
    > "$work/out" 2> "$work/err"; then
    expect_text speak err 'hello.wav: [0-9.]* s, voice English US Male'
    size=$(stat -c %s "$work/hello.wav")
    if [ "$size" -lt 20000 ]; then echo "FAIL speak: hello.wav has only $size bytes"; failures=$((failures + 1)); fi
else
    expect_text speak-failure err 'cannot write .*: ERR_[A-Z]* ([0-9]*)'
fi

# On the sound card: the capture device writes what is played to a file.
if VELA_AUDIO_DEVICE="capture:$work/played.wav" "$vela" speak --lib "$lib" --voice "German Female" --play \
    "Guten Tag." > "$work/out" 2> "$work/err"; then
    expect_text play err 'played with voice German Female'
    size=$(stat -c %s "$work/played.wav" 2>/dev/null || echo 0)
    if [ "$size" -lt 10000 ]; then echo "FAIL play: played.wav has $size bytes"; failures=$((failures + 1)); fi
else
    expect_text play-failure err 'cannot play on the sound device: ERR_[A-Z]* ([0-9]*)'
fi

# Standard output: audio only, the summary on standard error. A pipe cannot
# seek, so the sizes stay "unknown"; a redirect into a file is patched; an
# appending redirect cannot be patched either.
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
size_of() { stat -c %s "$1"; }
"$vela" speak --lib "$lib" -o - "Into a pipe." 2> "$work/err" | cat > "$work/piped.wav"
if [ "$(le32 "$work/piped.wav" 4)" != $((0x7ffff024)) ] || [ "$(le32 "$work/piped.wav" 40)" != $((0x7ffff000)) ]; then
    echo "FAIL pipe: header sizes $(le32 "$work/piped.wav" 4) $(le32 "$work/piped.wav" 40)"; failures=$((failures + 1))
fi
[ "$(size_of "$work/piped.wav")" -gt 10000 ] || { echo "FAIL pipe: $(size_of "$work/piped.wav") bytes"; failures=$((failures + 1)); }
expect_text pipe err '^standard output: [0-9.]* s, voice '
check redirect 0 "$vela" speak --lib "$lib" -o - "Into a file."
cp "$work/out" "$work/redirected.wav"
size=$(size_of "$work/redirected.wav")
if [ "$(le32 "$work/redirected.wav" 4)" != $((size - 8)) ] || [ "$(le32 "$work/redirected.wav" 40)" != $((size - 44)) ]; then
    echo "FAIL redirect: header sizes $(le32 "$work/redirected.wav" 4) $(le32 "$work/redirected.wav" 40) of $size"
    failures=$((failures + 1))
fi
check ulaw-pipe 0 "$vela" speak --lib "$lib" --format U-LAW --wav -o - "Mu-law."
[ "$(le32 "$work/out" 42)" = $(($(size_of "$work/out") - 46)) ] || { echo "FAIL ulaw-pipe: data size"; failures=$((failures + 1)); }
printf 'x' > "$work/appended.wav"
"$vela" speak --lib "$lib" -o - "Appended." >> "$work/appended.wav" 2> /dev/null
[ "$(le32 "$work/appended.wav" 41)" = $((0x7ffff000)) ] || { echo "FAIL append: header patched"; failures=$((failures + 1)); }
check stdout-closed 1 sh -c '"$0" speak --lib "$1" -o - hi >&-' "$vela" "$lib" && expect_text stdout-closed err 'standard output is closed'

# The text: from a pipe when none is given, bounded, every read error named.
echo "Read from a pipe." | "$vela" speak --lib "$lib" -o "$work/stdin.wav" 2> "$work/err" ||
    { echo "FAIL stdin-text"; cat "$work/err"; failures=$((failures + 1)); }
while IFS='|' read -r name script pattern; do
    check "$name" 1 sh -c "$script" "$vela" "$lib" "$work" && expect_text "$name" err "$pattern"
done <<'CASES'
stdin-closed-dash|"$0" speak --lib "$1" -o "$2/x.wav" - <&-|standard input is closed
stdin-closed|"$0" speak --lib "$1" -o "$2/x.wav" <&-|no text
stdin-directory|"$0" speak --lib "$1" -o "$2/x.wav" - < /|cannot read standard input: it is a directory
input-directory|"$0" speak --lib "$1" -o "$2/x.wav" -i /|cannot read /: it is a directory
input-missing|"$0" speak --lib "$1" -o "$2/x.wav" -i "$2/none.txt"|cannot open .*none.txt: No such file
stdin-endless|"$0" speak --lib "$1" -o "$2/x.wav" - < /dev/zero|more than 64 MiB
CASES

# Choosing and telling: markup errors located in the text, the voices the
# markup chose, --gender alone in the default voice's language, locale-style
# language tags, format names and aliases, the default voice of find, a text
# invalid in its code page, the device named when it cannot be opened.
printf '<speak version="1.0" xml:lang="en-US">Hello <voice xml:lang="de-DE" gender="female">Guten Tag</voice></speak>' > "$work/voices.ssml"
printf '<speak version="1.0" xml:lang="en-US">\n<voice>Hello</vioce></speak>' > "$work/bad.ssml"
printf '\xc4\xe3\xba\xc3' > "$work/gbk.txt"
yes "This is a long sentence that keeps the speaker busy for a while." | head -n 20 > "$work/minute.txt"
while IFS='|' read -r name status stream pattern script; do
    check "$name" "$status" sh -c "$script" "$vela" "$lib" "$work" && expect_text "$name" "$stream" "$pattern"
done <<'CASES'
markup-error|1|err|the text's markup cannot be read: line 2, column 15: mismatched tag (ERR_MARKUP (10)|"$0" speak --lib "$1" --ssml -i "$2/bad.ssml" -o "$2/x.wav"
markup-warning|0|err|looks like markup but is not well formed (line 2, column 15|"$0" speak --lib "$1" -i "$2/bad.ssml" -o "$2/x.wav"
markup-voices|0|err|voices English US [A-Za-z]*, German Female (chosen by the markup)|"$0" speak --lib "$1" -i "$2/voices.ssml" -o "$2/x.wav"
gender-alone|0|err|voice Mandarin Male|"$0" speak --lib "$1" --gender male -o "$2/x.wav" hi
lang-underscore|0|err|voice English GB|"$0" speak --lib "$1" --lang en_GB -o "$2/x.wav" hi
format-case|0|err|x.wav: [0-9.]* s|"$0" speak --lib "$1" --format PCM16K -o "$2/x.wav" hi
list-formats|0|out|^4  *ulaw  *8000  *8 |"$0" speak --list-formats
vox-wav|2|err|vox8k (Dialogic ADPCM) is written raw only|"$0" speak --lib "$1" --format VOX8K --wav -o "$2/x.wav" hi
find-default|0|out|^Mandarin Female|"$0" find --lib "$1"
codepage-warning|0|err|not valid in code page 65001 at byte 0|"$0" speak --lib "$1" -i "$2/gbk.txt" -o "$2/x.wav"
help-device|0|out|--device NAME  *with --play: null, capture:FILE.wav|"$0" speak --help
help-device-variable|0|out|VELA_AUDIO_DEVICE|"$0" speak --help
device-named|1|err|cannot open the sound device alsa:no_such_pcm: ERR_OPENDEVICE|VELA_AUDIO_DEVICE=alsa:no_such_pcm "$0" speak --lib "$1" --play hi
device-option|0|err|played with voice|"$0" speak --lib "$1" --device "capture:$2/dev.wav" --play hi
minutes|0|err|minute.wav: 1:[0-9][0-9]\.[0-9][0-9], voice|"$0" speak --lib "$1" -i "$2/minute.txt" -o "$2/minute.wav"
CASES
for format in mulaw u-law ulaw; do
    check "alias-$format" 0 "$vela" speak --lib "$lib" --format "$format" --wav -o "$work/g711.wav" hi &&
        [ "$(od -An -tu2 -j20 -N2 "$work/g711.wav" | tr -d ' ')" = 7 ] ||
        { echo "FAIL alias-$format: not a mu-law WAVE file"; failures=$((failures + 1)); }
done
[ -s "$work/dev.wav" ] || { echo "FAIL device-option: nothing captured"; failures=$((failures + 1)); }
# Columns of the language list line up on a terminal, Chinese names included.
"$vela" languages --lib "$lib" | python3 -c '
import sys, unicodedata
def width(s): return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)
starts = {width(line[:line.rindex(" ") + 1]) for line in sys.stdin.read().splitlines()}
sys.exit(0 if len(starts) == 1 else 1)' || { echo "FAIL languages: columns do not line up"; failures=$((failures + 1)); }

# Ctrl-C and SIGTERM stop the synthesis through the library once audio is
# flowing: a file keeps a valid header for what was spoken, the exit status
# is 128 + the signal. Job control gives the background jobs their signals.
set -m
yes "This is a long sentence that keeps the speaker busy for a while." | head -n 3000 > "$work/long.txt"
wait_for_bytes() {  # wait_for_bytes FILE BYTES PID: until FILE holds BYTES or PID ended
    while [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -lt "$2" ] && kill -0 "$3" 2>/dev/null; do sleep 0.02; done
}
stopped() {  # stopped NAME SIGNAL STATUS FILE HEADER-BYTES BYTES-BEFORE-THE-SIGNAL COMMAND...
    local name=$1 sig=$2 want=$3 file=$4 header=$5 before=$6
    shift 6
    "$@" 2> "$work/stop.err" &
    local pid=$!
    wait_for_bytes "$file" "$before" "$pid"
    kill "-$sig" "$pid"
    wait "$pid"
    local got=$?
    if [ "$got" != "$want" ]; then echo "FAIL $name: exit $got, wanted $want"; cat "$work/stop.err"; failures=$((failures + 1)); fi
    expect_text "$name" stop.err "stopped by SIG$sig"
    local size
    size=$(size_of "$file")
    if [ "$header" -gt 0 ] && { [ "$(le32 "$file" 4)" != $((size - 8)) ] || [ "$(le32 "$file" 40)" != $((size - 44)) ]; }; then
        echo "FAIL $name: header sizes $(le32 "$file" 4) $(le32 "$file" 40) of $size bytes"; failures=$((failures + 1))
    fi
}
stopped int-file INT 130 "$work/int.wav" 44 100000 "$vela" speak --lib "$lib" -o "$work/int.wav" -i "$work/long.txt"
expect_text int-file stop.err 'int.wav holds the [0-9.:]* s* *spoken so far'
stopped term-file TERM 143 "$work/term.wav" 44 100000 "$vela" speak --lib "$lib" -o "$work/term.wav" -i "$work/long.txt"
stopped int-stdout INT 130 "$work/stdout.wav" 44 100000 sh -c 'exec "$0" speak --lib "$1" -o - -i "$2" > "$3"' \
    "$vela" "$lib" "$work/long.txt" "$work/stdout.wav"
VELA_AUDIO_DEVICE="capture:$work/cap.wav" stopped int-play INT 130 "$work/cap.wav" 0 1000 \
    "$vela" speak --lib "$lib" --play -i "$work/long.txt"
set +m

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "vela commands work"
