#!/bin/sh
# Builds and runs the devprog benchmark: the time to program and verify a 4096-word 14-bit
# device on the simulated programmer, against the slot floor (target at most 1.2 x).
# Usage: scripts/bench-devprog.sh [runs]   (BUILD_DIR overrides the build directory)
set -e
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target devprog_bench >/dev/null
exec "$build/bench/devprog/devprog_bench" "$@"
