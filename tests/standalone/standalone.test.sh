#!/usr/bin/env bash
# Starts the shipped standalone program on a display of its own with the editor's pages installed
# and checks that its window "Vardel Studio" appears, that its pages paint (a picture of the
# display, each page window in it judged by its colours), that its children are page programs
# from beside it and never a copy of the program, and that it stays up until told to stop.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/own_display.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/page_windows.sh"

tests_dir="$(realpath "$1")"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
release="${VARDEL_RELEASE_BUILD:-}"
program="$release/VardelStudio_artefacts/Release/Standalone/Vardel Studio"
if [[ -z "$release" || ! -x "$program" ]]; then
    echo "needs the release build (VARDEL_RELEASE_BUILD): skipped"
    exit 77
fi
[[ -f "$repo/pages/dist/index.html" ]] || { echo "needs the pages built (scripts/build-pages.sh): skipped"; exit 77; }
needs xvfb-run xdotool import xwininfo
on_own_display 1600x900 "$@"

picture="$tests_dir/snapshots/standalone-pages.png"
mkdir -p "$(dirname "$picture")"
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
VARDEL_STUDIO_ROOT="$work/root" "$repo/scripts/install-pages.sh" "$repo/pages/dist" >/dev/null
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

failures=0
wait_for_painted_pages "$DISPLAY" "$picture" 90 || { echo "FAIL: the program's pages did not paint (picture: $picture)"; failures=$((failures + 1)); }
check_children "$pid" "$(dirname "$program")/$page_program_name" || failures=$((failures + 1))
[[ $failures -eq 0 ]] || { cat "$work/log"; exit 1; }

if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended on its own"; cat "$work/log"; exit 1
fi

kill -TERM "$pid"
wait "$pid" || true
echo "window \"Vardel Studio\" shown with its pages painted by page programs, and kept until closed"
