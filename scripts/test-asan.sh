#!/bin/sh
# Builds everything with the asan-ubsan preset (AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer, in build-asan-ubsan/) and runs the whole suite there; any sanitizer
# report fails its test. Arguments go to ctest (e.g. -R HexFile).
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh --preset asan-ubsan
ctest --preset asan-ubsan -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
