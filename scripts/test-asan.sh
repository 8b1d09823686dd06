#!/bin/sh
# Builds everything with the asan-ubsan preset (AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer, in build-asan-ubsan/) and runs the whole suite there. Arguments go to
# ctest (e.g. -R HexFile).
# Every process the tests start reports to build-asan-ubsan/sanitizer-reports/ (the preset's
# log_path), the programs the tests run as well as the tests themselves: a report from a
# simulator, orb-cli or the mpasm adapter would otherwise go to a stream the test never
# reads. Any report fails the run and is printed at the end, named by the process's id.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh --preset asan-ubsan
reports=build-asan-ubsan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
status=0
ctest --preset asan-ubsan -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@" || status=$?
found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
    for report in $found; do
        echo "=== $report"
        cat "$report"
    done
    echo "sanitizer reports: $(echo "$found" | wc -l) (in $reports)" >&2
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
