#!/bin/sh
# Builds the Debian package of ORB, tarnwick-sim, devprog and their files with CPack and
# prints its path. Uses the build in build/ (BUILD_DIR overrides), configuring one with the
# development preset when absent (scripts/build.sh --preset release makes build-release/).
set -e
cd "$(dirname "$0")/.."
. scripts/preset-common.sh
BUILD_DIR=${BUILD_DIR:-build}
ForgetMovedCache "$BUILD_DIR"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    ConfigurePreset development "$BUILD_DIR"
fi
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
cpack -G DEB >/dev/null
ls "$PWD"/orb_*.deb
