#!/bin/sh
# Measures the emulator link over pseudo-terminals: transactions per second against the
# simulated emulator, a 4096-word download at 19200 baud against its floor, and ORB's
# processor time while it waits 10 seconds for a reply. BUILD_DIR selects the build tree.
set -e
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
BenchBuild link_bench tarnwick-sim
exec "$build/bench/link/link_bench" "$build/sim/tarnwick-sim"
