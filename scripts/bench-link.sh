#!/bin/sh
# Measures the emulator link over pseudo-terminals: transactions per second against the
# simulated emulator, a 4096-word download at 19200 baud against its floor, and ORB's
# processor time while it waits 10 seconds for a reply. BUILD_DIR selects the build tree.
set -e
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target link_bench tarnwick-sim >/dev/null
exec "$build/bench/link/link_bench" "$build/sim/tarnwick-sim"
