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
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" > "$work/install.log"
mv "$work/first" "$work/moved"
prefix=$work/moved
libdir=$(dirname "$(find "$prefix" -name libVela_ML.so | head -n1)")

export PKG_CONFIG_PATH=$libdir/pkgconfig
gcc -std=c99 -Wall -Wextra -Werror $cflags -o "$work/smoke" "$here/smoke.c" $(pkg-config --cflags --libs vela)
LD_LIBRARY_PATH=$libdir "$work/smoke"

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
echo "relocated install works"
