#!/usr/bin/env bash
# Opens the shipped VST3 plug-in's editor in a host of our own, as a DAW does. First with the
# editor's pages installed: the pages must paint (a picture of the display, each page window in it
# judged by its colours), the host's children must be page programs from beside the plug-in and
# never a copy of the host, and killing the host must end them within two seconds (and WebKit's
# own processes soon after). Then a fixed 1144 x 662 editor opened eleven times, each close
# leaving the host with the threads it started with and no page process.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"
source "$(dirname "${BASH_SOURCE[0]}")/../support/page_windows.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/own_display.sh"

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
picture="$tests_dir/snapshots/vst3-editor.png"
mkdir -p "$(dirname "$picture")"
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null || ! command -v import >/dev/null || ! command -v xwininfo >/dev/null; then
    echo "needs Xvfb, openbox, ImageMagick and xwininfo: skipped"
    exit 77
fi
[[ -f "$repo/pages/dist/index.html" ]] || { echo "needs the pages built (scripts/build-pages.sh): skipped"; exit 77; }

# The first run's fresh data root gets the pages, as scripts/run.sh installs them.
probe_setup() { VARDEL_STUDIO_ROOT="$1" "$repo/scripts/install-pages.sh" "$repo/pages/dist" >/dev/null; }

# A display of its own with a window manager: a host's window needs one.
start_xvfb 1600x900 || { echo "FAIL: no virtual display started"; exit 1; }
display="$xvfb_display"
xvfb=$xvfb_pid
DISPLAY="$display" openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1

page="$plugin/Contents/x86_64-linux/$page_program_name"
DISPLAY="$display" run_probe hold 120 >"$work/hold.out" &
holder=$!
disown "$holder"   # its death by SIGKILL below is no news
host=""
for _ in $(seq 300); do
    for pid in $holder $(ps -o pid= --ppid $holder); do
        [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == "$(realpath "$probe")" ]] && host=$pid
    done
    [[ -n "$host" ]] && grep -q "editor open" "$work/hold.out" && break
    sleep 0.1
done
[[ -n "$host" ]] && grep -q "editor open" "$work/hold.out" || { echo "the editor did not open"; cat "$work/hold.out" "$work/log"; exit 1; }

failures=0
if ! wait_for_painted_pages "$display" "$picture" 90; then
    echo "FAIL: the editor's pages did not paint (picture: $picture)"; failures=$((failures + 1))
fi
check_children "$host" "$page" || failures=$((failures + 1))

pages=($(page_processes "$host"))
descendants=("${pages[@]}")
for pid in "${pages[@]}"; do descendants+=($(ps -o pid= --ppid "$pid")); done
kill -KILL "$host"
if wait_until_ended 2 "${pages[@]}"; then
    echo "the ${#pages[@]} page processes ended within 2 s of the host's death"
else
    echo "FAIL: page processes outlived the killed host"; failures=$((failures + 1))
fi
wait_until_ended 10 "${descendants[@]}" || { echo "FAIL: WebKit's processes outlived the killed host by 10 s"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] || { cat "$work/log"; exit 1; }

# The reopenings with no pages installed: live pages start the product's own services, whose
# threads are not the web view's.
unset -f probe_setup
# A hung opening fails the check rather than holding up the run.
probe_timeout=400
status=0
DISPLAY="$display" run_probe editor "$work/reopenings.png" 10 || status=$?
[[ $status -eq 0 ]] || { echo "the probe ended with $status"; cat "$work/log"; exit 1; }
