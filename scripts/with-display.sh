#!/usr/bin/env bash
# Runs a command with a virtual X display and a window manager, so that real
# windows open, take the focus and receive input, also on a machine without a screen.
set -euo pipefail

numberFile="$(mktemp)"
# -noreset keeps atoms made by short-lived clients (the server otherwise resets when its last one leaves).
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3> "$numberFile" > /dev/null 2>&1 &
xvfb=$!
wm=""
trap 'kill $wm $xvfb 2> /dev/null || true; rm -f "$numberFile"' EXIT

for _ in $(seq 100); do
    [ -s "$numberFile" ] && break
    sleep 0.1
done

display=":$(head -n 1 "$numberFile")"

# JUCE looks up the window-manager protocol atoms without creating them and fails when one is
# missing. A desktop always has them; a fresh virtual display has them only once its window
# manager has got that far, which under load can be after the first window opens.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
    DISPLAY="$display" xprop -root -f _HALVESTRA_ATOM 32a -set _HALVESTRA_ATOM "$atom"
done
DISPLAY="$display" xprop -root -remove _HALVESTRA_ATOM
DISPLAY="$display" matchbox-window-manager -use_titlebar no > /dev/null 2>&1 &
wm=$!

# Focus and input need the window manager, so wait until it has announced itself.
announced=""
for _ in $(seq 200); do
    if DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; then
        announced=yes
        break
    fi
    sleep 0.1
done
[ -n "$announced" ] || echo "with-display: the window manager did not announce itself within 20 s" >&2

DISPLAY="$display" "$@"
