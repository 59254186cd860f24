#!/bin/bash
# Compiles the public headers for 32-bit x86 as C99 and C++17, so that their
# layout checks run in the original 32-bit layout. Skipped (77) without a
# 32-bit toolchain.
set -euo pipefail
include=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' > "$work/probe.c"
if ! gcc -m32 -o "$work/probe" "$work/probe.c" 2> /dev/null; then
    echo "no 32-bit toolchain: skipped"
    exit 77
fi
cat > "$work/all.c" <<'SRC'
#include <vela/vela.h>
#include <vela/tts_engine.h>
#include <vela/vela_audio.h>
int main(void) { return sizeof(void *) == 4 ? 0 : 1; }
SRC
cp "$work/all.c" "$work/all.cpp"
gcc -m32 -std=c99 -Wall -Wextra -Werror -I"$include" -o "$work/c32" "$work/all.c"
g++ -m32 -std=c++17 -Wall -Wextra -Werror -I"$include" -o "$work/cpp32" "$work/all.cpp"
"$work/c32"
"$work/cpp32"
echo "32-bit headers compile"
