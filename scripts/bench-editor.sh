#!/bin/sh
# Measures the editor window on a generated 100000-line source: load, one keystroke that
# inserts a line near the top, and the repaint of a screen with breakpoint and halt colours.
# Uses the build tree there is (BUILD_DIR, else build).
set -e
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
BenchBuild editor_bench
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/editor/editor_bench" 2>&1 |
    grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR'
