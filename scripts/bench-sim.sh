#!/bin/sh
# Builds the tree (BUILD_DIR, else ./build) and prints the simulated emulator's speed (simulated
# cycles per second, trace recording on) on a 12-bit loop, a 14-bit loop and a 14-bit program
# with table reads, indirect addressing, calls, skips and the TMR1 interrupt, beside gpsim's
# speed on the same programs measured in the same run, the ratio, and the memory the core
# takes; then the same figures of two earlier cores, for comparison.
# Optional argument: cycles per run.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/bench-common.sh
BenchBuild sim_speed
"$build/bench/sim/sim_speed" "${1:-200000000}"
# The same benchmark on two earlier cores, on the machine kind the figures above come from.
# Commit a89793c (medians of ten runs): before each peripheral kept its own deadline and an
# interrupt could be taken without leaving the run loop. Commit 4a9b4ff (best of three): before
# the run loop was reworked; that core had no TMR1, so its mixed program let TMR0 interrupt
# every 512 cycles instead.
cat <<'EOF'
before (a89793c):
12-bit loop    tarnwick-sim  1898 M cycles/s   ratio  20.8x
14-bit loop    tarnwick-sim  1852 M cycles/s   ratio  19.9x
14-bit mixed   tarnwick-sim  1017 M cycles/s   ratio  13.3x
memory        one core 247 kB, the benchmark's peak resident memory 4762 kB
before (4a9b4ff):
12-bit loop    tarnwick-sim   877.8 M cycles/s   ratio  10-13x
14-bit loop    tarnwick-sim   855.0 M cycles/s   ratio  10x
14-bit mixed   tarnwick-sim   379.4 M cycles/s   ratio   5x (TMR0 interrupting)
memory        one core 149 kB, the benchmark's peak resident memory 4204 kB
EOF
