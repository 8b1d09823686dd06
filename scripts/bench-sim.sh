#!/bin/sh
# Builds the tree (BUILD_DIR, else ./build) and prints the simulated emulator's speed (simulated cycles
# per second of a 12-bit and a 14-bit loop, trace recording on) beside gpsim's speed on the
# same programs, measured in the same run, and the ratio. Optional argument: cycles per run.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/bench-common.sh
BenchBuild sim_speed
exec "$build/bench/sim/sim_speed" "${1:-200000000}"
