#!/bin/sh
# Runs a test program on a virtual X display of its own (Xvfb, 1024 x 768 unless UNDER_X_SCREEN
# gives another size, e.g. 1600x1200) under a real window manager (openbox), for what only a
# real server shows: frames, placement by the manager, focus, real mouse events and
# screenshots. Qt uses its xcb platform there.
#   [UNDER_X_SCREEN=WIDTHxHEIGHT] under_x.sh PROGRAM [ARGUMENTS...]
# Exit status 77 (skipped) when Xvfb, openbox or xprop is not installed
# (scripts/install-deps.sh adds them).
for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
screen=${UNDER_X_SCREEN:-1024x768}
echo "$screen" | grep -Eqx '[0-9]+x[0-9]+' ||
    { echo "UNDER_X_SCREEN=$screen is not WIDTHxHEIGHT" >&2; exit 1; }
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
wm=""
trap 'kill $wm $server 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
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
# The window manager is up once it names itself on the root window.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    [ $tries -gt 200 ] && { cat "$dir/wm.log" >&2; echo "openbox did not start" >&2; exit 1; }
    sleep 0.05
done
QT_QPA_PLATFORM=xcb "$@"
