#!/bin/sh
# Measures the debug engine against the simulated emulator: processor time while a target
# runs for 10 seconds (in the engine alone, and in the real orb program under a virtual
# display when xvfb-run is present), and the time of a full 16383-record trace transfer on a
# plain pseudo-terminal and on a line paced at 19200 baud. BUILD_DIR selects the build tree.
set -e
cd "$(dirname "$0")/.."
root="$(pwd)"
. scripts/bench-common.sh
BenchBuild debug_bench tarnwick-sim orb

"$build/bench/debug/debug_bench" "$build/sim/tarnwick-sim" "$root/data" 2>&1 | grep -v '^tarnwick-sim:'

command -v xvfb-run >/dev/null || { echo "xvfb-run not found: orb itself not measured"; exit 0; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A program that never stops (goto 0) and an ORB.INI that names its device.
printf ':020000000028D6\r\n:00000001FF\r\n' >"$work/loop.hex"
printf '[ORB]\r\nCOM=1\r\nDEVICE=F84\r\n' >"$work/ORB.INI"
cat >"$work/measure.sh" <<'INNER'
#!/bin/sh
# Runs orb on the simulator with the looping program and Go, waits out the bring-up (about
# five seconds of fixed waits), then reads orb's processor time over 10 seconds from /proc.
"$1" --simulator XX --load "$2/loop.hex" --go 2>/dev/null &
pid=$!
sleep 8
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
start=$(ticks)
sleep 10
end=$(ticks)
kill "$pid"
wait "$pid" 2>/dev/null || true
hz=$(getconf CLK_TCK)
awk -v t=$((end - start)) -v hz="$hz" 'BEGIN {
    printf "orb under a virtual display, target running 10.0 s: %.2f s processor time = %.2f%% of a core (target < 1%%)\n", t / hz, 100 * t / hz / 10 }'
INNER
chmod +x "$work/measure.sh"
ORB_INI="$work/ORB.INI" xvfb-run -a "$work/measure.sh" "$build/orb/ui/orb" "$work"
