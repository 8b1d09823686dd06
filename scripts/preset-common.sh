# Sourced by the scripts from the source root.
# ConfigurePreset PRESET DIR configures the build tree DIR with a preset of CMakePresets.json.
# A tree whose cache was made in another folder (a clone copied or moved with its build
# tree) loses that cache first and is configured anew, instead of stopping CMake with its
# "CMakeCache.txt directory ... is different".
ConfigurePreset() {
    ForgetMovedCache "$2"
    cmake --preset "$1" -B "$2" >/dev/null
}

# ForgetMovedCache DIR removes DIR's CMake cache when it names another source or build folder.
ForgetMovedCache() {
    cache="$1/CMakeCache.txt"
    [ -f "$cache" ] || return 0
    madeIn=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
    madeFor=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
    [ -n "$madeIn" ] && [ -n "$madeFor" ] || return 0
    dir=$(cd "$1" && pwd -P)
    root=$(pwd -P)
    if [ "$(cd "$madeIn" 2>/dev/null && pwd -P)" != "$dir" ] ||
        [ "$(cd "$madeFor" 2>/dev/null && pwd -P)" != "$root" ]; then
        echo "$1 was configured in $madeIn for $madeFor: configuring it for $root" >&2
        rm -rf "$cache" "$1/CMakeFiles"
    fi
}
