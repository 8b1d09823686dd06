#!/bin/sh
# Builds and runs the devprog benchmark: the time to program and verify a 4096-word 14-bit
# device on the simulated programmer, against the slot floor (target at most 1.2 x).
# Usage: scripts/bench-devprog.sh [runs]   (BUILD_DIR overrides the build directory)
set -e
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
BenchBuild devprog_bench
exec "$build/bench/devprog/devprog_bench" "$@"
