#!/usr/bin/env bash
# Saves the state of the shipped VST3 plug-in in a host of our own, moves every parameter, sets
# the state back and checks that each parameter reads its saved value, free slots and linked
# ones alike, twice over.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"

run_probe state || { cat "$work/log"; exit 1; }
