#!/bin/sh
# Runs a test program on a virtual X display of its own (Xvfb, 1024 x 768 unless UNDER_X_SCREEN
# gives another size, e.g. 1600x1200) under a real window manager (openbox), for what only a
# real server shows: frames, placement by the manager, focus, real mouse events and
# screenshots. Qt uses its xcb platform there.
#   [UNDER_X_SCREEN=WIDTHxHEIGHT] under_x.sh PROGRAM [ARGUMENTS...]
# Exit status 77 (skipped) when Xvfb, openbox, xprop or xmessage is not installed
# (scripts/install-deps.sh adds them).
for tool in Xvfb openbox xprop xmessage; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
screen=${UNDER_X_SCREEN:-1024x768}
echo "$screen" | grep -Eqx '[0-9]+x[0-9]+' ||
    { echo "UNDER_X_SCREEN=$screen is not WIDTHxHEIGHT" >&2; exit 1; }
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
wm=""
probe=""
trap 'kill $probe $wm $server 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
tries=0
until [ -s "$dir/display" ]; do
    tries=$((tries + 1))
    [ $tries -gt 200 ] && { cat "$dir/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
openbox --sm-disable >"$dir/wm.log" 2>&1 &
wm=$!
# The window manager is up once it has framed a window: naming itself on the root window
# comes before the end of its start-up, during which a window mapped can be lost for good (it
# never shows). A probe window is mapped (again, should the first be lost) until its frame
# extents are set. The wait is long: a busy machine makes the start slow.
probe() {
    xmessage -title orb-wm-probe -timeout 120 probe >/dev/null 2>&1 &
    probe=$!
}
probe
tries=0
until xprop -name orb-wm-probe _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '; do
    tries=$((tries + 1))
    if [ $tries -gt 1200 ]; then
        cat "$dir/wm.log" >&2
        echo "openbox did not start" >&2
        exit 1
    fi
    # A probe that has waited 2 s without a frame may have been mapped too early.
    [ $((tries % 40)) -eq 0 ] && { kill $probe 2>/dev/null; wait $probe 2>/dev/null; probe; }
    sleep 0.05
done
kill $probe 2>/dev/null
wait $probe 2>/dev/null
QT_QPA_PLATFORM=xcb "$@"
