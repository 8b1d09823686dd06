#!/bin/sh
# scripts/check-layers.sh passes the tree as it is and fails on planted includes against the
# order: a layer reaching up, Qt in the core, a program outside orb/ reaching past the bottom
# layer and one front end including the other.
#   check_layers_test.sh SOURCE_ROOT
set -u
root=$1
check=$root/scripts/check-layers.sh
"$check" "$root" >/dev/null || { echo "the tree itself fails the layer check" >&2; exit 1; }

plant=$(mktemp -d)
trap 'rm -rf "$plant"' EXIT
mkdir -p "$plant/orb/core/views" "$plant/orb/core/app" "$plant/orb/ui" "$plant/sim"
printf '#include "orb/core/app/text.h"\n#include "orb/core/debug/debugger.h"\n' >"$plant/orb/core/views/up.h"
printf '#include <QString>\n' >"$plant/orb/core/app/qt.cpp"
printf '#include "orb/core/app/text.h"\n#include "orb/core/project/project.h"\n' >"$plant/sim/past.cpp"
printf '#include "orb/core/project/project.h"\n#include "orb/cli/port.h"\n' >"$plant/orb/ui/other.cpp"
if "$check" "$plant" 2>"$plant/report"; then
    echo "planted includes were not found" >&2
    exit 1
fi
status=0
for expected in "orb/core/views/up.h:2:" "orb/core/app/qt.cpp:1:" "sim/past.cpp:2:" "orb/ui/other.cpp:2:"; do
    grep -q "^$expected" "$plant/report" || { echo "not reported: $expected" >&2; status=1; }
done
[ "$(grep -c '^[a-z].*:[0-9]*: includes' "$plant/report")" -eq 4 ] || {
    echo "more than the planted includes reported:" >&2
    cat "$plant/report" >&2
    status=1
}
exit $status
