#!/bin/sh
# Runs a window test on the X server that xvfb-run started, under a real window manager:
#   on_x_server.sh OPENBOX TEST [ARGS...]
# The window manager is up (it has claimed the root window) before the test starts.
openbox="$1"
shift
"$openbox" --sm-disable >/dev/null 2>&1 &
wm=$!
tries=0
while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
