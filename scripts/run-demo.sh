#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs the demo, which writes demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc)" --target corvane_demo
./build/release/examples/corvane_demo "${1:-demo.png}"
