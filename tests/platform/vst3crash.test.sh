#!/usr/bin/env bash
# Crashes the shipped VST3 plug-in in the probe host, whose own crash handler came first, as a
# host's does: on the plug-in's audio thread a fault or an abort() leaves one report in the crash
# reports folder, the host's handler still runs after it and the host ends by the signal. Once the
# plug-in has closed, the host's handlers are back in place and a crash leaves no report.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"

ulimit -c 0
reports="$work/root/data/Vardel/Vardel Studio/Crash Reports"

for case in "fault 11" "abort 6" "closed 11"; do
    read -r how signal <<<"$case"
    rm -f "$work/marker"
    status=0
    run_probe crash "$work/marker" "$how" >"$work/out" || status=$?

    if [[ "$status" -ne $((128 + signal)) ]]; then
        echo "$how: the probe host ended with $status, not by signal $signal"; cat "$work/out" "$work/log"; exit 1
    fi
    if [[ "$(cat "$work/marker" 2>/dev/null)" != "host $signal" ]]; then
        echo "$how: the host's own handler did not run once for signal $signal"; cat "$work/out"; exit 1
    fi

    shopt -s nullglob
    found=("$reports"/*.crash)
    shopt -u nullglob

    if [[ "$how" == closed ]]; then
        if [[ ${#found[@]} -ne 0 ]]; then
            echo "closed: a report was written after the plug-in had closed"; exit 1
        fi
        continue
    fi

    if [[ ${#found[@]} -ne 1 ]]; then
        echo "$how: ${#found[@]} reports, not one"; cat "$work/out"; exit 1
    fi
    report="${found[0]}"
    for line in "signal $signal" "thread-name probe audio" "end"; do
        if ! grep -qx "$line" "$report"; then
            echo "$how: the report has no line \"$line\""; cat "$report"; exit 1
        fi
    done
    if ! grep -q '^frame 0x' "$report" || ! grep -q 'Vardel Studio.so' "$report"; then
        echo "$how: the report has no stack, or its maps do not show the plug-in"; cat "$report"; exit 1
    fi
done

echo "the host's own handler ran after the plug-in's report, and not after the plug-in had closed"
