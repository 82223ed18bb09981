#!/usr/bin/env bash
# Plays the shipped VST3 plug-in in a host of our own, as a DAW does: blocks on a thread of
# their own while the message thread runs, prepared before and after the plug-in's start-up
# messages. The init preset must answer note 60 on the master pair and fall silent after the
# note-off, also when the host enables only the main buses (a stereo output).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"

status=0
for order in prepare-first messages-first main-bus-only; do
    echo "== $order"
    run_probe sound "$order" || { status=1; cat "$work/log"; }
done
exit $status
