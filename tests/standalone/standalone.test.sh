#!/usr/bin/env bash
# Starts the shipped standalone program on the test display and checks that its window
# "Vardel Studio" appears and stays up until the program is told to stop.
set -euo pipefail

release="${VARDEL_RELEASE_BUILD:-}"
program="$release/VardelStudio_artefacts/Release/Standalone/Vardel Studio"
if [[ -z "$release" || ! -x "$program" || -z "${DISPLAY:-}" ]] || ! command -v xdotool >/dev/null; then
    echo "needs the release build (VARDEL_RELEASE_BUILD), a display and xdotool: skipped"
    exit 77
fi

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
HOME="$work/home" VARDEL_STUDIO_ROOT="$work/root" XDG_CACHE_HOME="$work/cache" "$program" >"$work/log" 2>&1 &
pid=$!

# xdotool gives up with BadWindow when a window it is looking at goes away while it searches
# (the program opens and closes short-lived windows at start): ask again until the deadline.
found=""
for _ in $(seq 150); do
    if xdotool search --onlyvisible --pid "$pid" --name '^Vardel Studio$' >/dev/null 2>&1; then
        found=yes
        break
    fi
    sleep 0.2
done
if [[ -z "$found" ]]; then
    echo "no window titled \"Vardel Studio\""; cat "$work/log"; exit 1
fi

sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended on its own"; cat "$work/log"; exit 1
fi

kill -TERM "$pid"
wait "$pid" || true
echo "window \"Vardel Studio\" shown and kept until closed"
