#!/bin/sh
# Makes the Debian package of the build with CPack into a temporary folder and checks what
# it holds and what it depends on, and that the distribution's validators accept it: lintian
# finds no error, appstreamcli the metainfo, desktop-file-validate the desktop entries, and
# man reads every manual page without a warning and finds it in the unpacked package.
# Usage: package_test.sh BUILD_DIR
set -eu
BUILD_DIR=$(cd "$1" && pwd)
MAN_SOURCES=$(cd "$(dirname "$0")/../../data/man" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "package test: $*" >&2
    exit 1
}

for tool in lintian appstreamcli desktop-file-validate man; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

(cd "$BUILD_DIR" && cpack -G DEB -B "$WORK" >"$WORK/cpack.out" 2>&1) ||
    fail "cpack failed: $(cat "$WORK/cpack.out")"
deb=$(ls "$WORK"/orb_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package made: $(cat "$WORK/cpack.out")"
dpkg-deb -c "$deb" | awk '{print $6}' >"$WORK/files"
for f in ./usr/bin/orb ./usr/bin/orb-cli ./usr/bin/tarnwick-sim ./usr/bin/devprog \
    ./usr/bin/mpasm ./usr/share/orb/DEVICE.TBL ./usr/share/orb/examples/counter84.asm \
    ./usr/share/orb/examples/counter84.PRJ ./usr/share/orb/examples/walker54.asm \
    ./usr/share/orb/guide/index.md ./usr/share/orb/docs/README.md \
    ./usr/share/applications/orb.desktop ./usr/share/icons/hicolor/scalable/apps/orb.svg \
    ./usr/share/doc/orb/copyright ./usr/share/doc/orb/changelog.gz; do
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

# What Debian's tools say of it.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$WORK/lintian.out" 2>&1 ||
    fail "lintian finds errors: $(grep -v 'root privileges' "$WORK/lintian.out")"
root=$WORK/root
dpkg-deb -x "$deb" "$root"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null || true)
[ -n "$metainfo" ] || fail "the package holds no AppStream metainfo"
for f in $metainfo; do
    appstreamcli validate --no-net --pedantic "$f" >"$WORK/appstream.out" 2>&1 ||
        fail "appstreamcli rejects $(basename "$f"): $(cat "$WORK/appstream.out")"
done
for f in "$root"/usr/share/applications/*.desktop; do
    out=$(desktop-file-validate "$f" 2>&1) && [ -z "$out" ] ||
        fail "desktop-file-validate: $out"
done
for page in "$MAN_SOURCES"/*.1; do
    name=$(basename "$page" .1)
    installed=$root/usr/share/man/man1/$name.1.gz
    [ -f "$installed" ] || fail "$name.1 is not in the package"
    found=$(man --manpath="$root/usr/share/man" -w "$name" 2>/dev/null || true)
    [ "$found" = "$installed" ] || fail "man $name does not find the package's page: $found"
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$installed" 2>&1 \
        >/dev/null) && [ -z "$out" ] || fail "man warns about $name.1: $out"
done
echo "package test: passed"
