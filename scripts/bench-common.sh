# Sourced by the benchmark scripts from the source root: BenchBuild TARGET... sets $build
# to the absolute path of the build tree (BUILD_DIR, else build) and builds the targets
# there. A tree that is already configured is used as it is, whatever generator and build
# type made it; only a missing one is configured (Ninja, Release with debug info).
BenchBuild() {
    build="${BUILD_DIR:-build}"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" --target "$@" >/dev/null
    build="$(cd "$build" && pwd)"
}
