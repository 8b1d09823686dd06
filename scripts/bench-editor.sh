#!/bin/sh
# Measures the editor window on a generated 100000-line source: load, one keystroke that
# inserts a line near the top, and the repaint of a screen with breakpoint and halt colours.
# BUILD_DIR selects the build tree.
set -e
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target editor_bench >/dev/null
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/editor/editor_bench" 2>&1 |
    grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR'
