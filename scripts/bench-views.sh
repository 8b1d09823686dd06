#!/bin/sh
# Measures the code window (8192 words) and the trace list (16384 records with source lines):
# the time to show each, to paint one screen, to scroll to the last row a screen at a time,
# by Page Down and by the mouse wheel, and the memory the trace rows cost. Offscreen unless
# QT_QPA_PLATFORM says otherwise; with --x on a virtual X server of its own (1280 x 1024,
# with a window manager), where each paint reaches a real server.
#   scripts/bench-views.sh [--x]
# Uses the build tree there is (BUILD_DIR, else build).
set -e
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
BenchBuild views_bench
if [ "$1" = "--x" ]; then
    UNDER_X_SCREEN=1280x1024 tests/support/under_x.sh "$build/bench/views/views_bench"
else
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/views/views_bench"
fi
