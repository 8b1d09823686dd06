#!/bin/sh
# Builds the fuzz targets of the file readers with the fuzzing preset (clang, libFuzzer, address
# and undefined behaviour sanitizers) and runs each for a fixed number of executions.
#   scripts/fuzz.sh --smoke             a short run of each target (part of the test suite)
#   scripts/fuzz.sh --runs 1000000      a long run
#   --build-dir DIR                     where to build and keep the corpus (default build-fuzzing)
# A crash stops the script with a non-zero status; its input is kept in DIR/crashes/.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzzing"
runs=""
seed=""

usage() {
    echo "usage: $0 --smoke | --runs N  [--build-dir DIR]" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
    --smoke) runs=20000; seed="-seed=1" ;;
    --runs) [ $# -ge 2 ] || usage; runs="$2"; shift ;;
    --build-dir) [ $# -ge 2 ] || usage; build="$2"; shift ;;
    *) usage ;;
    esac
    shift
done
case "$runs" in
'' | *[!0-9]*) usage ;;
esac

cd "$root"
. scripts/preset-common.sh
ConfigurePreset fuzzing "$build"
cmake --build "$build"

# Seed corpora: real gpasm output for HEX and COD, hand-made KOTA files.
corpus="$build/corpus"
mkdir -p "$corpus/hex" "$corpus/kota_listing" "$corpus/cod" "$build/crashes" "$build/seeds"
cp "$root/fuzz/seeds/kota.obj" "$corpus/hex/"
cp "$root/fuzz/seeds/kota.lst" "$corpus/kota_listing/"
for source in "$root"/fuzz/seeds/*.asm; do
    name=$(basename "$source" .asm)
    cp "$source" "$build/seeds/"
    (cd "$build/seeds" && gpasm -q "$name.asm" >/dev/null)
    cp "$build/seeds/$name.hex" "$corpus/hex/$name.hex"
    cp "$build/seeds/$name.cod" "$corpus/cod/$name.cod"
done

run() {
    target=$1
    maxLen=$2
    echo "fuzz_$target: $runs runs"
    # shellcheck disable=SC2086
    "$build/fuzz/fuzz_$target" -runs="$runs" -max_len="$maxLen" $seed \
        -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 \
        "$corpus/$target" 2>"$build/fuzz_$target.log" || {
        tail -n 40 "$build/fuzz_$target.log" >&2
        echo "fuzz_$target: FAILED (log: $build/fuzz_$target.log)" >&2
        exit 1
    }
    grep -E "^stat::number_of_executed_units" "$build/fuzz_$target.log" || true
}

run hex 4096
run kota_listing 8192
run cod 16384
echo "all fuzz targets passed"
