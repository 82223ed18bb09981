#!/usr/bin/env bash
# Loads the shipped VST3 plug-in into a host of our own and checks that the host sees exactly
# 1000 automatable parameters, the slots "#000" to "#999" in order, where a slot linked to a module
# parameter shows that parameter's name (besides the format's own bypass switch).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"

run_probe parameters >"$work/parameters" || {
    echo "the probe host failed"; cat "$work/log"; exit 1
}

sed -n 's/^automatable //p' "$work/parameters" >"$work/automatable"

count="$(wc -l <"$work/automatable")"
if [[ "$count" -ne 1000 ]]; then
    echo "$count automatable parameters, not 1000"; exit 1
fi

# A free slot shows its own id; a slot linked to a module parameter shows that parameter's name
# (module id and parameter), as the fixed output and master-effect modules are from the start.
index=0
linked=0
while IFS= read -r name; do
    if [[ "$name" == \#* ]]; then
        expected="$(printf '#%03d' "$index")"
        if [[ "$name" != "$expected" ]]; then
            echo "slot $index shows $name, not $expected"; exit 1
        fi
    else
        linked=$((linked + 1))
    fi
    index=$((index + 1))
done <"$work/automatable"

for name in "Master Volume" "Master FXActivation" "AudioOut4 Mute"; do
    if ! grep -qx "$name" "$work/automatable"; then
        echo "no slot shows $name"; exit 1
    fi
done

bypasses="$(grep -c '^bypass ' "$work/parameters" || true)"
if [[ "$bypasses" -gt 1 ]]; then
    echo "more than one bypass switch"; exit 1
fi
echo "1000 automatable parameters, $linked of them linked to module parameters ($(wc -l <"$work/parameters") parameters in all, $bypasses bypass)"
