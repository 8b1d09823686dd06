#!/bin/sh
# Builds the tree (BUILD_DIR, else ./build) and prints the simulated emulator's speed (simulated
# cycles per second, trace recording on) on a 12-bit loop, a 14-bit loop and a 14-bit program
# with table reads, indirect addressing, calls, skips and the TMR1 interrupt, beside gpsim's
# speed on the same programs measured in the same run, the ratio, and the memory the core
# takes; then the same figures of the core before its run loop was reworked, for comparison.
# Optional argument: cycles per run.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/bench-common.sh
BenchBuild sim_speed
"$build/bench/sim/sim_speed" "${1:-200000000}"
# Measured with this benchmark on the core of commit 4a9b4ff (best of three runs, on the
# machine kind the figures above come from); that core had no TMR1, so its mixed program let
# TMR0 interrupt every 512 cycles instead.
cat <<'EOF'
before:
12-bit loop    tarnwick-sim   877.8 M cycles/s   ratio  10-13x
14-bit loop    tarnwick-sim   855.0 M cycles/s   ratio  10x
14-bit mixed   tarnwick-sim   379.4 M cycles/s   ratio   5x (TMR0 interrupting)
memory        one core 149 kB, the benchmark's peak resident memory 4204 kB
EOF
