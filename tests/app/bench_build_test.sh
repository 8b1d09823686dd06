#!/bin/sh
# The benchmark scripts' build step (scripts/bench-common.sh) against a cmake that only
# records its arguments: a configured tree (BUILD_DIR, made with any generator) is built
# as it is and never configured again; a missing one, or one whose cache was made in another
# folder (a copied clone), is configured with the development preset first.
set -e
root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/cmake" <<'FAKE'
#!/bin/sh
echo "$*" >>"$CMAKE_LOG"
[ "$1" = --preset ] && mkdir -p "$4"
exit 0
FAKE
chmod +x "$work/bin/cmake"
export CMAKE_LOG="$work/log"
fail() { echo "FAIL: $*"; cat "$CMAKE_LOG"; exit 1; }

mkdir "$work/made-with-make"
echo "CMAKE_GENERATOR:INTERNAL=Unix Makefiles" >"$work/made-with-make/CMakeCache.txt"
(cd "$root" && PATH="$work/bin:$PATH" BUILD_DIR="$work/made-with-make" sh -c \
    '. scripts/bench-common.sh; BenchBuild link_bench; echo "$build" >"$0"' "$work/dir")
[ "$(cat "$CMAKE_LOG")" = "--build $work/made-with-make --target link_bench" ] ||
    fail "a configured tree is only built"
[ "$(cat "$work/dir")" = "$work/made-with-make" ] || fail "the build tree is $work/made-with-make"

: >"$CMAKE_LOG"
(cd "$root" && PATH="$work/bin:$PATH" BUILD_DIR="$work/new" sh -c \
    '. scripts/bench-common.sh; BenchBuild a b')
grep -q -- "--preset development -B $work/new" "$CMAKE_LOG" || fail "a missing tree is configured"
grep -q -- "--build $work/new --target a b" "$CMAKE_LOG" || fail "and then built"

: >"$CMAKE_LOG"
mkdir "$work/copied"
printf 'CMAKE_CACHEFILE_DIR:INTERNAL=/elsewhere/build\nCMAKE_HOME_DIRECTORY:INTERNAL=/elsewhere\n' \
    >"$work/copied/CMakeCache.txt"
mkdir "$work/copied/CMakeFiles"
(cd "$root" && PATH="$work/bin:$PATH" BUILD_DIR="$work/copied" sh -c \
    '. scripts/bench-common.sh; BenchBuild a' 2>/dev/null)
[ ! -e "$work/copied/CMakeFiles" ] || fail "a copied tree keeps its old CMake files"
grep -q -- "--preset development -B $work/copied" "$CMAKE_LOG" || fail "a copied tree is configured"

# Every benchmark script builds through it.
for script in "$root"/scripts/bench-*.sh; do
    [ "$script" = "$root/scripts/bench-common.sh" ] && continue
    grep -q '^BenchBuild ' "$script" || fail "$script does not use BenchBuild"
    ! grep -q 'cmake -S\|cmake --preset' "$script" || fail "$script configures on its own"
done
echo "ok"
