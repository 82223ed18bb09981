#!/usr/bin/env bash
# Plays 10,000 blocks of the shipped VST3 plug-in with its stereo input bus enabled, after a state
# restore, with a held chord, passing notes and host automation, and checks that the plug-in
# allocates nothing on the audio thread.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"

run_probe allocations || { cat "$work/log"; exit 1; }
