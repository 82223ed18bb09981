#!/usr/bin/env bash
# Opens the shipped VST3 plug-in's editor in a host of our own, as a DAW does: a fixed
# 1144 x 662 editor, a picture of it, and ten more openings, each close leaving the host with the
# threads it started with and no page process.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"

picture="$tests_dir/snapshots/vst3-editor.png"
mkdir -p "$(dirname "$picture")"
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null || ! command -v import >/dev/null; then
    echo "needs Xvfb, openbox and ImageMagick: skipped"
    exit 77
fi

# A display of its own with a window manager: a host's window needs one.
display=":$(( 60 + RANDOM % 200 ))"
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY="$display" openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1

# A hung opening fails the check rather than holding up the run.
probe_timeout=400
status=0
DISPLAY="$display" run_probe editor "$picture" 10 || status=$?
[[ $status -eq 0 ]] || { echo "the probe ended with $status"; cat "$work/log"; exit 1; }
