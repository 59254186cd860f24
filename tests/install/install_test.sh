#!/bin/bash
# Installs the build tree into a temporary prefix, moves the tree, and uses
# the moved copy: a C99 program built with pkg-config, a CMake project with
# find_package(Vela), and the vela tool.
set -euo pipefail
build=$1
here=$2
# Extra compiler flags: a sanitizer build's library needs its runtime in the
# program too.
cflags=${3:-}
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
# espeak-ng, started once per process, still holds its data at exit.
cp "$here/../espeak/lsan.supp" "$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"

cmake --install "$build" --prefix "$work/first" > "$work/install.log"
mv "$work/first" "$work/moved"
prefix=$work/moved
libdir=$(dirname "$(find "$prefix" -name libVela_ML.so | head -n1)")

export PKG_CONFIG_PATH=$libdir/pkgconfig
gcc -std=c99 -Wall -Wextra -Werror $cflags -o "$work/smoke" "$here/smoke.c" $(pkg-config --cflags --libs vela)
LD_LIBRARY_PATH=$libdir "$work/smoke"
# The installed examples, built as a user builds them: pkg-config's flags
# alone let them find the library at run time.
for example in pull_to_wave callback_synthesis speak_to_file window_player; do
    gcc -std=c99 -Wall -Wextra -Werror $cflags -o "$work/$example" "$prefix/share/doc/vela/examples/$example.c" \
        $(pkg-config --cflags --libs vela)
done
(cd "$work" && ./pull_to_wave > pull.txt && ./callback_synthesis > /dev/null && ./speak_to_file > /dev/null &&
    VELA_AUDIO_DEVICE="capture:$work/played.wav" ./window_player > /dev/null)
grep -q '^settings: code page 65001' "$work/pull.txt"
[ -s "$work/played.wav" ]
# The manual page, written from the option tables.
grep -q '^\.TH VELA 1' "$prefix/share/man/man1/vela.1"
grep -q 'list\\-formats' "$prefix/share/man/man1/vela.1"

mkdir -p "$work/pkg"
cat > "$work/pkg/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(smoke C)
find_package(Vela REQUIRED)
add_executable(smoke $here/smoke.c)
set_property(TARGET smoke PROPERTY C_STANDARD 99)
target_link_libraries(smoke PRIVATE Vela::Vela_ML)
CMAKE
cmake -S "$work/pkg" -B "$work/pkg/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" > "$work/pkg.log"
cmake --build "$work/pkg/build" > "$work/pkg-build.log"
"$work/pkg/build/smoke"

"$prefix/bin/vela" --version | grep -q '^vela [0-9]'
# Without --lib the library takes the voice directory from the LibPath4 of
# the Vela.cfg beside it, relative to that file: the bundled voices.
"$prefix/bin/vela" voices > "$work/voices.txt"
grep -qx '28 voices' "$work/voices.txt"
grep -q '^Mandarin Female  *93A47B28-FE41-4E99-9458-7A781484A467' "$work/voices.txt"

# A system-wide install used by an ordinary user: nothing in the tree is
# writable (root ignores permissions, so the check runs as nobody then).
chmod 755 "$work"
chmod -R a-w,a+rX "$prefix"
as_user=()
if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"${as_user[@]}" "$prefix/bin/vela" voices > "$work/voices-ro.txt" 2> "$work/voices-ro.err"
grep -qx '28 voices' "$work/voices-ro.txt"
"${as_user[@]}" "$prefix/bin/vela" find --lang en-GB --gender female | grep -q '^English GB Female'
# Speech from the read-only tree into a file of the user's own.
mkdir -m 777 "$work/speech"
"${as_user[@]}" "$prefix/bin/vela" speak -o "$work/speech/hello.wav" "你好，欢迎使用 Vela。Hello." 2> "$work/speak.txt"
grep -q 'hello.wav: [1-9][0-9.]* s, voice Mandarin Female' "$work/speak.txt"

# The log of an ordinary user: not beside the read-only library but in the
# user's own state directory, mode 0600; standard error stays quiet, and a
# device that cannot be opened is one message naming it.
mkdir -m 777 "$work/state"
"${as_user[@]}" env XDG_STATE_HOME="$work/state/u" "$prefix/bin/vela" voices > /dev/null 2> "$work/log-user.err"
[ ! -s "$work/log-user.err" ] || { cat "$work/log-user.err"; exit 1; }
[ "$(stat -c %a "$work/state/u/vela/vela.log")" = 600 ]
if "${as_user[@]}" env XDG_STATE_HOME="$work/state/u" "$prefix/bin/vela" speak --play --device alsa:no_such_pcm hi \
    2> "$work/play.err"; then
    echo "a device that does not exist played"; exit 1
fi
[ "$(wc -l < "$work/play.err")" = 1 ] || { cat "$work/play.err"; exit 1; }
grep -q 'cannot open the sound device alsa:no_such_pcm: ERR_OPENDEVICE' "$work/play.err"
# A link planted by another user in a directory everyone may write is not
# followed (needs two users: only when run as root).
if [ "$(id -u)" = 0 ]; then
    mkdir -m 1777 "$work/shared"
    printf 'root\n' > "$work/victim"
    "${as_user[@]}" ln -s "$work/victim" "$work/shared/vela.log"
    VELA_LOG="$work/shared/vela.log" "$prefix/bin/vela" voices > /dev/null 2>&1
    [ "$(cat "$work/victim")" = root ]
fi
echo "relocated install works"
