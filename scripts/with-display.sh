#!/usr/bin/env bash
# Runs a command with a virtual X display and a window manager, so that real
# windows open, take the focus and receive input, also on a machine without a screen.
set -euo pipefail

numberFile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$numberFile" > /dev/null 2>&1 &
xvfb=$!
wm=""
trap 'kill $wm $xvfb 2> /dev/null || true; rm -f "$numberFile"' EXIT

for _ in $(seq 100); do
    [ -s "$numberFile" ] && break
    sleep 0.1
done

display=":$(head -n 1 "$numberFile")"
DISPLAY="$display" matchbox-window-manager -use_titlebar no > /dev/null 2>&1 &
wm=$!

# JUCE's windows need the window manager's atoms, so wait until it has announced itself.
for _ in $(seq 100); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
    sleep 0.1
done

DISPLAY="$display" "$@"
