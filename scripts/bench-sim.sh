#!/bin/sh
# Builds the tree into ./build and prints the simulated emulator's speed (simulated cycles
# per second of a 12-bit and a 14-bit loop, trace recording on) beside gpsim's speed on the
# same programs, measured in the same run, and the ratio. Optional argument: cycles per run.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sim_speed >/dev/null
exec build/bench/sim/sim_speed "${1:-200000000}"
