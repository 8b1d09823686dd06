#!/bin/sh
# Measures the code window (8192 words) and the trace list (16384 records with source lines):
# the time to show each, to paint one screen, and to scroll to the last row a screen at a
# time, and the memory the trace rows cost. Offscreen unless QT_QPA_PLATFORM says otherwise.
# BUILD_DIR selects the build tree.
set -e
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target views_bench >/dev/null
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/views/views_bench"
