#!/bin/sh
# Measures ORB on the simulated port with the example project: the start-up of `orb
# counter84.asm` to its windows with the emulator identified and the project open (goal under
# 400 ms), and the first F5 from opening the project to its breakpoint (goal under 0.5 s).
# Runs on a virtual X display with a window manager (tests/support/under_x.sh). RUNS sets the
# number of runs (default 5); BUILD_DIR selects the build tree.
set -e
cd "$(dirname "$0")/.."
root="$(pwd)"
. scripts/bench-common.sh
BenchBuild startup_bench orb tarnwick-sim mpasm examples
PATH="$build/orb/ui:$PATH" "$root/tests/support/under_x.sh" \
    "$build/bench/startup/startup_bench" "$build/orb/ui/orb" "$build/data/examples" "${RUNS:-5}" \
    2>&1 | grep -v -e '^tarnwick-sim:' -e '^QStandardPaths:'
