# Sourced by the benchmark scripts from the source root: BenchBuild TARGET... sets $build
# to the absolute path of the build tree (BUILD_DIR, else build) and builds the targets
# there. A tree that is already configured is used as it is, whatever generator and build
# type made it; only a missing one (or one copied from another folder) is configured, with the
# development preset.
. scripts/preset-common.sh
BenchBuild() {
    build="${BUILD_DIR:-build}"
    ForgetMovedCache "$build"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        ConfigurePreset development "$build"
    fi
    cmake --build "$build" --target "$@" >/dev/null
    build="$(cd "$build" && pwd)"
}
