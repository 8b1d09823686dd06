#!/bin/sh
# Configures a build tree with a preset of CMakePresets.json and builds it: every target, or
# only the targets named.
#   scripts/build.sh [--preset NAME] [TARGET...]
# The preset is development (build/, RelWithDebInfo) unless named; BUILD_DIR overrides the
# tree's folder; CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (default: every core).
set -e
cd "$(dirname "$0")/.."
. scripts/preset-common.sh
preset=development
if [ "${1:-}" = "--preset" ]; then
    [ $# -ge 2 ] || { echo "usage: $0 [--preset NAME] [TARGET...]" >&2; exit 2; }
    preset=$2
    shift 2
fi
case "$preset" in
development | ci) dir=build ;;
*) dir=build-$preset ;;
esac
dir=${BUILD_DIR:-$dir}
ConfigurePreset "$preset" "$dir"
if [ $# -gt 0 ]; then
    cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "$@"
else
    cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
fi
