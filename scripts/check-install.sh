#!/usr/bin/env bash
# Installs the built libraries into a temporary prefix, then builds and runs the demo against
# the installed tree alone: once through pkg-config, once through find_package(Corvane).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# Only the two public headers are installed.
headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
[ "$headers" = "./corvane/pelorin.h ./corvane/qiv.h " ] || { echo "unexpected headers: $headers"; exit 1; }

pcdir=$(dirname "$(find "$prefix" -name pelorin.pc)")
export PKG_CONFIG_PATH="$pcdir"
libdir=$(pkg-config --variable=libdir pelorin)
cc -Wall -Wextra -o "$work/demo-pc" examples/demo.c $(pkg-config --cflags --libs pelorin) -Wl,-rpath,"$libdir"
(cd "$work" && ./demo-pc demo-pc.png >/dev/null)

mkdir -p "$work/consumer"
cp examples/demo.c "$work/consumer/"
cat > "$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(corvane_consumer C)
find_package(Corvane 1 REQUIRED)
add_executable(demo demo.c)
target_link_libraries(demo PRIVATE Corvane::pelorin)
CMAKE
cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
(cd "$work" && ./consumer/build/demo demo-cmake.png >/dev/null)
cmp -s "$work/demo-pc.png" "$work/demo-cmake.png" || { echo "the two demo builds disagree"; exit 1; }
echo "install check: pkg-config and find_package consumers built and ran"
