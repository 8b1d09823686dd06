#!/bin/sh
# Measures the code window (8192 words) and the trace list (16384 records with source lines):
# the time to show each, to paint one screen, and to scroll to the last row a screen at a
# time, and the memory the trace rows cost. Offscreen unless QT_QPA_PLATFORM says otherwise.
# Uses the build tree there is (BUILD_DIR, else build).
set -e
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
BenchBuild views_bench
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/views/views_bench"
