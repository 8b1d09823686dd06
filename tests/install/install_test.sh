#!/bin/sh
# Installs the build into a temporary DESTDIR and uses the installed programs from there, away
# from the source and build trees: devprog programs the simulated part from a HEX file made of
# an installed example, and the installed orb starts under a virtual X display with its
# simulated emulator, takes share/orb as its program directory and names the emulator.
# The manual pages, the package's copyright and changelog are installed where man and Debian
# look for them.
# Usage: install_test.sh BUILD_DIR UNDER_X (tests/support/under_x.sh)
set -eu
BUILD_DIR=$(cd "$1" && pwd)
UNDER_X=$2
MAN_SOURCES=$(cd "$(dirname "$0")/../../data/man" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DEST=$WORK/dest
PREFIX=/usr
SHARE=$DEST$PREFIX/share/orb
BIN=$DEST$PREFIX/bin

fail() {
    echo "install test: $*" >&2
    exit 1
}

DESTDIR=$DEST cmake --install "$BUILD_DIR" --prefix "$PREFIX" >/dev/null
for f in "$BIN/orb" "$BIN/orb-cli" "$BIN/tarnwick-sim" "$BIN/devprog" "$BIN/mpasm" \
    "$SHARE/DEVICE.TBL" \
    "$SHARE/guide/index.md" "$SHARE/guide/problems.md" \
    "$DEST$PREFIX/share/applications/orb.desktop" \
    "$DEST$PREFIX/share/icons/hicolor/scalable/apps/orb.svg" \
    "$DEST$PREFIX/share/doc/orb/copyright" "$DEST$PREFIX/share/doc/orb/changelog.gz"; do
    [ -e "$f" ] || fail "$f is not installed"
done
# Every manual page of the source tree, compressed, where man finds it.
for page in "$MAN_SOURCES"/*.1; do
    name=$(basename "$page" .1)
    [ -f "$DEST$PREFIX/share/man/man1/$name.1.gz" ] || fail "$name.1 is not installed"
    man --manpath="$DEST$PREFIX/share/man" -w "$name" >/dev/null 2>&1 ||
        fail "man does not find the installed $name page"
done

# Everything below runs in a folder of its own, with no path into the trees.
cd "$WORK"
unset ORB_HOME
export ORB_INI="$WORK/ORB.INI"
export XDG_CONFIG_HOME="$WORK/config"

# devprog: an example program, assembled here with the installed mpasm command, into the
# simulated programmer.
cp "$SHARE/examples/"*.asm .
example=$(ls ./*54*.asm | head -n 1)
"$BIN/mpasm" /q /e+ "$PWD/$example" || fail "the installed mpasm does not build $example"
hex=$(ls "${example%.asm}".[hH][eE][xX])
cp "$hex" prog.hex
# The programmer finds the part by the device record at byte address FFFE: a 16C54.
sed -i 's/^:00000001FF/:02FFFE005400AD\n:00000001FF/' prog.hex
DEVPROG_PORTS="sim:$WORK/chip.json" "$BIN/devprog" prog.hex /P >devprog.out 2>&1 ||
    fail "devprog /P failed: $(cat devprog.out)"
grep -q "device programmed" devprog.out || fail "devprog did not program: $(cat devprog.out)"

# orb-cli: the example built with the installed mpasm, run to a label on the simulated XX.
cp "$SHARE/examples/counter84."* .
printf 'target sim XX F84\nload counter84.asm\nbreak save_sum\ncontinue 10\nexpect pc == save_sum\n' \
    >ci.orb
"$BIN/orb-cli" -x ci.orb >cli.out 2>&1 || fail "the installed orb-cli failed: $(cat cli.out)"
grep -q "PASS pc = 0x0026" cli.out || fail "the installed orb-cli did not stop: $(cat cli.out)"

# orb: under a virtual display with a window manager, on the simulated XX emulator.
cat >orb-run.sh <<RUN
#!/bin/sh
"$BIN/orb" --simulator XX >orb.out 2>&1 &
pid=\$!
title=""
for i in \$(seq 1 100); do
    title=\$(xdotool search --name "Tarnwick XX" getwindowname 2>/dev/null || true)
    [ -n "\$title" ] && break
    sleep 0.1
done
cwd=\$(readlink /proc/\$pid/cwd || true)
echo "title=\$title"
echo "cwd=\$cwd"
kill \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
RUN
chmod +x orb-run.sh
"$UNDER_X" ./orb-run.sh >run.out 2>&1 || true
grep -q "title=Brenmark Design Environment - Tarnwick XX" run.out ||
    fail "the installed orb did not find its emulator: $(cat run.out orb.out 2>/dev/null)"
grep -qx "cwd=$SHARE" run.out || fail "the installed orb did not use $SHARE: $(cat run.out)"
echo "install test: passed"
