#!/usr/bin/env bash
# The block times of the shipped VST3 plug-in in the probe host, the wrapper's cost in them: the
# four-tab preset (an engine on each tab, the master filter, drive and reverb on) at 48 kHz with
# 64- and 512-sample blocks and the sixteen-engine preset at 512, each restored as a host restores
# a session and played with an 8-note chord on a paced audio thread. Prints the median and p99
# and their share of the budget; fails only when a preset cannot be made or restored or stays
# silent, never on the times.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"

content="${VARDEL_FACTORY_CONTENT:-$tests_dir/../factory/content}"
tool="$tests_dir/vardel_realtime_state_tool"
if [[ ! -f "$content/manifest.json" || ! -x "$tool" ]]; then
    echo "needs the factory package (target vardel_factory_content) and vardel_realtime_state_tool: skipped"
    exit 77
fi
content="$(realpath "$content")"

# The plug-in reads its factory sounds from the made package.
probe_setup() {
    mkdir -p "$1/data/Vardel/Vardel Studio"
    printf '%s' "$content" > "$1/data/Vardel/Vardel Studio/samplesPath.txt"
}

# The presets are made by the product's own classes in a data root of their own.
make_state() {
    HOME="$work/home" VARDEL_STUDIO_ROOT="$work/tool-root" XDG_CACHE_HOME="$work/cache" \
        "$tool" "$content" "$1" "$2" 2>"$work/tool-log" || { cat "$work/tool-log"; exit 1; }
}

make_state 1 "$work/four-tabs.state"
make_state 4 "$work/sixteen-engines.state"

run_probe timing "$work/four-tabs.state" 64 512 || { cat "$work/log"; exit 1; }
run_probe timing "$work/sixteen-engines.state" 512 || { cat "$work/log"; exit 1; }
