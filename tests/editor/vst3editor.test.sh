#!/usr/bin/env bash
# Opens the shipped VST3 plug-in's editor in a host of our own, as a DAW does: a fixed
# 1144 x 662 editor, a picture of it, and ten more openings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"

picture="$tests_dir/snapshots/vst3-editor.png"
mkdir -p "$(dirname "$picture")"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "needs a display (run under xvfb-run): skipped"
    exit 77
fi
run_probe editor "$picture" || { cat "$work/log"; exit 1; }
