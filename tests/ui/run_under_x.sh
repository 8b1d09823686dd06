#!/bin/sh
# Runs a window test under a real X server (Xvfb, 1024x768) with a window manager
# (openbox), the way ORB meets a desktop: frames, title bars and placement by the manager.
# Exit status 77 (skipped) when either is not installed (scripts/install-deps.sh adds them).
for tool in xvfb-run Xvfb openbox xprop; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    # The manager is up once it has announced itself on the root window (at most 5 s).
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        tries=$((tries + 1))
        [ "$tries" -gt 100 ] && { echo "openbox did not start"; kill "$wm"; exit 1; }
        sleep 0.05
    done
    QT_QPA_PLATFORM=xcb "$@"
    status=$?
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    exit "$status"
' run_under_x "$@"
