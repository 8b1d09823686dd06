#!/bin/sh
# Runs devprog in a detached tmux session against a simulated programmer, presses keys and
# reads the screen back with capture-pane. Usage: tmux_screen_test.sh path/to/devprog
set -eu
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
sock="devprog-test-$$"
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Three words and the device record of a "54".
printf ':06000000250C0200050AB8\r\n:02FFFE005400AD\r\n:00000001FF\r\n' >"$work/test.hex"

tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 30 \
    -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e "DEVPROG_PORTS=sim:$work/chip.json" \
    "cd '$work' && '$exe' test.hex; echo \"EXITED \$?\"; sleep 30"

screen() { tmux -L "$sock" capture-pane -p; }
fail() {
    echo "FAILED: $1"
    echo "---- screen ----"
    screen
    exit 1
}
# Waits up to 10 seconds for a text on the screen.
wait_for() {
    i=0
    while ! screen | grep -qF -- "$1"; do
        i=$((i + 1))
        [ "$i" -le 100 ] || fail "no \"$1\" on the screen"
        sleep 0.1
    done
}
expect() { screen | grep -qF -- "$1" || fail "no \"$1\" on the screen"; }
keys() { tmux -L "$sock" send-keys "$@"; }

wait_for "Corvane PIC Programmer      Version 4.7"
# The 60 x 25 window centred in 80 x 30: top row 2, left column 10.
row2=$(screen | sed -n 3p)
[ "$row2" = "          █▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█" ] ||
    fail "the frame is not centred: [$row2]"
expect "█  ^DEVICE:  needs adapter   CODE PROTECT: OFF ON          █"
expect "█  52 54 54a 55 56 57 58 58a   OSCILLATOR: RC HS XT LP     █"
expect "█  61 62 62a 63 64 64a 65 65a    WATCHDOG: ON OFF          █"
expect "█  621 622 710 711 923 924 14k 14kc    ID: FFFF            █"
expect "█  000-  C25  002  A05  FFF  FFF  FFF  FFF  FFF  ........  █"
expect "FILL (◄─┘)"
expect "LOAD: test.hex"

keys P
wait_for "DEVICE PROGRAMMED"
expect "Hit any key"
keys Space P
wait_for "ERROR: Device is not erased"
keys Space

# Device list and fuse fields follow the D key.
keys D D D D D D D D D D
wait_for "TIMER: OFF ON"
expect "BROWNOUT: ON OFF"
expect "CODE PROTECT: OFF 1/2 3/4 ON"

# A terminal below 60 x 25 gets a message instead of the window.
tmux -L "$sock" resize-window -x 50 -y 20
wait_for "at least 60 x 25"
tmux -L "$sock" resize-window -x 80 -y 30
wait_for "Corvane PIC Programmer"

keys Escape
wait_for "EXITED 0"
grep -q '"family": "parallel12"' "$work/chip.json" || fail "the chip file does not hold the part"
echo "passed"
