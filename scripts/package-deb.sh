#!/bin/sh
# Builds the Debian package of ORB, tarnwick-sim, devprog and their files with CPack and
# prints its path. Uses the build in build/ (BUILD_DIR overrides), configuring one when absent.
set -e
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
cpack -G DEB >/dev/null
ls "$PWD"/orb_*.deb
