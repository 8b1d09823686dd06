#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over the project's C++ sources, from the
# compile commands of build/ (BUILD_DIR overrides; configured with the development preset
# when absent). Prints what it finds and fails when it finds anything.
#   scripts/clang-tidy.sh [REGEX]    only the sources whose path matches REGEX (e.g. orb/core)
set -e
cd "$(dirname "$0")/.."
. scripts/preset-common.sh
build=${BUILD_DIR:-build}
command -v run-clang-tidy >/dev/null || { echo "clang-tidy is not installed" >&2; exit 1; }
ForgetMovedCache "$build"
[ -f "$build/CMakeCache.txt" ] || ConfigurePreset development "$build"
# The Qt windows' generated moc files must exist for their sources to be read.
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
root=$(pwd -P)
filter=${1:-.}
out=$(mktemp)
commands=$(mktemp -d)
trap 'rm -rf "$out" "$out.found" "$commands"' EXIT
# clang does not know the GCC-only options that the simulator's core is built with.
sed -e 's/ -fno-gcse//g' -e 's/ -fno-crossjumping//g' -e 's/ -fno-tree-tail-merge//g' \
    "$build/compile_commands.json" >"$commands/compile_commands.json"
# The product's sources and the tests (not the build trees' generated files, nor the
# benchmarks and fuzz targets, which build and run on their own).
run-clang-tidy -quiet -p "$commands" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    "^$root/(orb|sim|devprog|tools|tests)/.*($filter).*\.cpp$" >"$out" 2>/dev/null || true
grep -E '^/.*: (warning|error):' "$out" | sort -u >"$out.found" || true
if [ -s "$out.found" ]; then
    grep -A4 -E '^/.*: (warning|error):' "$out" | grep -v '^--$' | awk '!seen[$0]++'
    echo "clang-tidy: $(wc -l <"$out.found") finding(s)" >&2
    exit 1
fi
echo "clang-tidy: nothing found"
