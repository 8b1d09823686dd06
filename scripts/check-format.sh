#!/bin/sh
# Checks that every C and C++ file of the repository is as clang-format (.clang-format at the
# root) writes it; names each file that is not, with the start of its difference, and fails.
#   scripts/check-format.sh          check (what ./test.sh runs)
#   scripts/check-format.sh --fix    format the files in place
set -e
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }

# The files, NUL-separated: those git tracks, or in a tree without git all but build trees.
Sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp'
    else
        find . \( -path './build*' -o -path './.git' \) -prune -o -type f \( -name '*.c' -o \
            -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0
    fi
}

case "${1:-}" in
"") ;;
--fix) Sources | xargs -0 -r clang-format -i; exit 0 ;;
*) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

if Sources | xargs -0 -r clang-format --dry-run --Werror 2>/dev/null; then
    echo "format check: passed"
    exit 0
fi
Sources | xargs -0 -r -n 1 sh -c '
    if ! clang-format "$1" | cmp -s "$1" -; then
        echo "not formatted: $1"
        clang-format "$1" | diff -u "$1" - | head -n 12
    fi' sh >&2
echo "format check: failed; scripts/check-format.sh --fix formats the files" >&2
exit 1
