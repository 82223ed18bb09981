#!/usr/bin/env bash
# Restores every factory preset in the shipped VST3 plug-in as a host restores a session and
# plays a held chord at 64- and 512-sample blocks: audible below clipping on the master pair,
# silent after its release, no allocation by the plug-in. Prints each preset's levels and block
# times (median, p99) beside the init preset's.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"

content="${VARDEL_FACTORY_CONTENT:-$tests_dir/../factory/content}"
if [[ ! -f "$content/manifest.json" ]]; then
    echo "needs the factory package (target vardel_factory_content): skipped"
    exit 77
fi
content="$(realpath "$content")"

# The plug-in reads its factory sounds from the made package.
probe_setup() {
    mkdir -p "$1/data/Vardel/Vardel Studio"
    printf '%s' "$content" > "$1/data/Vardel/Vardel Studio/samplesPath.txt"
}

run_probe factory-presets "$content" || { cat "$work/log"; exit 1; }
