#!/bin/sh
# Every test's name fits in 80 columns, so that each line of ctest's summary (the name padded
# to the longest one) reads on a terminal. A parameterised test is named by its instance's
# name: gtest_discover_tests is given NO_PRETTY_VALUES, which keeps GoogleTest's dump of the
# parameter's bytes out of the name.
# Usage: test_names_test.sh CTEST BUILD_DIR
set -eu
long=$("$1" --test-dir "$2" -N | sed -n 's/^ *Test *#[0-9]*: //p' | awk 'length($0) > 80')
if [ -n "$long" ]; then
    echo "test names longer than 80 columns:" >&2
    echo "$long" >&2
    exit 1
fi
echo "test names: passed"
