#!/bin/sh
# orb-cli links only the Qt-free core: neither its CMake link list (the remaining
# arguments) nor the libraries the loader resolves for the binary (ldd) name Qt.
set -u
binary=$1
shift
if printf '%s\n' "$@" | grep -i 'qt'; then
    echo "orb-cli's link list names Qt: $*" >&2
    exit 1
fi
libraries=$(ldd "$binary") || { echo "ldd failed on $binary" >&2; exit 1; }
if printf '%s\n' "$libraries" | grep -i -E 'libqt|qscintilla'; then
    echo "orb-cli loads a Qt library" >&2
    exit 1
fi
printf '%s\n' "$libraries" | grep -q 'libedit' || { echo "orb-cli does not load libedit" >&2; exit 1; }
exit 0
