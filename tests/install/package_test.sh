#!/bin/sh
# Makes the Debian package of the build with CPack into a temporary folder and checks what
# it holds and what it depends on.
# Usage: package_test.sh BUILD_DIR
set -eu
BUILD_DIR=$(cd "$1" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "package test: $*" >&2
    exit 1
}

(cd "$BUILD_DIR" && cpack -G DEB -B "$WORK" >"$WORK/cpack.out" 2>&1) ||
    fail "cpack failed: $(cat "$WORK/cpack.out")"
deb=$(ls "$WORK"/orb_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package made: $(cat "$WORK/cpack.out")"
dpkg-deb -c "$deb" | awk '{print $6}' >"$WORK/files"
for f in ./usr/bin/orb ./usr/bin/orb-cli \
    ./usr/bin/tarnwick-sim ./usr/bin/devprog ./usr/share/orb/DEVICE.TBL \
    ./usr/share/orb/mpasm ./usr/share/orb/examples/counter84.asm \
    ./usr/share/orb/examples/counter84.PRJ ./usr/share/orb/examples/walker54.asm \
    ./usr/share/orb/guide/index.md ./usr/share/orb/docs/README.md \
    ./usr/share/applications/orb.desktop ./usr/share/icons/hicolor/scalable/apps/orb.svg; do
    grep -qx "$f" "$WORK/files" || fail "$f is not in the package"
done
grep -qE '^\./usr/share/man/man1/orb-cli\.1(\.gz)?$' "$WORK/files" ||
    fail "orb-cli's manual page is not in the package"
if grep -q '\.gitignore$' "$WORK/files"; then
    fail "the package holds a .gitignore"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for d in gputils libqt6widgets6 libqscintilla2-qt6 libedit2; do
    echo "$depends" | grep -q "$d" || fail "the package does not depend on $d: $depends"
done
echo "package test: passed"
