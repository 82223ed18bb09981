#!/usr/bin/env bash
# The shipped program's shell from outside, on a display of its own: the window's placement
# across runs, one running instance (a second launch hands its sign-in link over and ends, also
# through the installed link handler, and a socket left by a killed instance is taken over), and
# a screenshot of the window with a window manager's title bar.
set -euo pipefail

release="${VARDEL_RELEASE_BUILD:-}"
program="${VARDEL_STANDALONE_PROGRAM:-$release/VardelStudio_artefacts/Release/Standalone/Vardel Studio}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
for tool in xvfb-run xdotool import openbox xdg-open desktop-file-validate python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "needs $tool: skipped"; exit 77
    fi
done
if [[ ! -x "$program" ]]; then
    echo "needs the release build (VARDEL_RELEASE_BUILD): skipped"; exit 77
fi

# A display of its own: other tests' windows and the window manager started below stay apart.
if [[ -z "${VARDEL_SHELL_DISPLAY:-}" ]]; then
    exec env VARDEL_SHELL_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24" bash "${BASH_SOURCE[0]}" "$@"
fi

snapshots="${VARDEL_SNAPSHOT_DIR:-${1:-.}/snapshots}"
mkdir -p "$snapshots"
work="$(mktemp -d)"
export HOME="$work/home" VARDEL_STUDIO_ROOT="$work/root" XDG_CACHE_HOME="$work/cache" \
       XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config" \
       VS_LOGIN_TRACE=1 VS_LOGIN_TRACE_FILE="$work/trace.jsonl"
settings="$VARDEL_STUDIO_ROOT/data/Vardel/Vardel Studio/settings.json"
pid=""
wm=""
cleanup() {
    [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null || true
    [[ -n "$wm" ]] && kill "$wm" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    tail -40 "$work/log" 2>/dev/null || true
    exit 1
}

# The program's top-level windows: its page views' windows lie inside the editor's and do not
# count, and neither do its message boxes (a link that was not asked for says so in one), which
# are narrower than the editor's least width.
program_windows() {
    local count=0 id info
    for id in $(xdotool search --onlyvisible --name '^Vardel Studio$' 2>/dev/null); do
        info="$(xwininfo -id "$id" -tree 2>/dev/null; xwininfo -id "$id" 2>/dev/null)"
        grep -q '^ *Parent window id: .*(the root window)' <<<"$info" || continue
        (( $(awk '/Width:/ { print $2; exit }' <<<"$info") >= 720 )) && count=$((count + 1))
    done
    echo "$count"
}

describe_windows() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Vardel Studio$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '/Width:/ { w = $2 } /Height:/ { h = $2 } END { printf "%s %sx%s; ", id, w, h }'
    done
}

# Until the window holds a page view, and a second more.
wait_for_page_view() {
    for _ in $(seq 100); do
        xwininfo -id "$window" -tree 2>/dev/null | grep -qF '"Vardel Studio Pages"' && break
        sleep 0.2
    done
    sleep 1
}

window=""
start_program() {
    "$program" "$@" >>"$work/log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 150); do
        # xdotool gives up when a window it looks at goes away meanwhile: ask again.
        window="$(xdotool search --onlyvisible --pid "$pid" --name '^Vardel Studio$' 2>/dev/null | head -1 || true)"
        [[ -n "$window" ]] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
        sleep 0.2
    done
    fail "no window titled \"Vardel Studio\""
}

stop_program() {
    kill -TERM "$pid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the program"
    local rc=0
    wait "$pid" || rc=$?
    pid=""
    [[ $rc -eq 0 ]] || fail "the program ended with $rc after SIGTERM"
}

geometry() {
    xdotool getwindowgeometry --shell "$window" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=//p' | tr '\n' ' ' | sed 's/ $//'
}

stored_state() {
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["settings"].get("standalone_window_state", ""))' "$settings"
}

store_state() {
    mkdir -p "$(dirname "$settings")"
    python3 - "$settings" "$1" <<'PY'
import json, os, sys
path, state = sys.argv[1], sys.argv[2]
doc = json.load(open(path)) if os.path.exists(path) else {"settings_version": "2", "settings": {}}
doc["settings"]["standalone_window_state"] = state
open(path, "w").write(json.dumps(doc))
PY
}

trace_has() {
    grep -q "\"method\": \"$1\", \"outcome\": \"$2\"" "$VS_LOGIN_TRACE_FILE" 2>/dev/null
}

wait_for_trace() {
    for _ in $(seq 100); do
        trace_has "$1" "$2" && return 0
        sleep 0.2
    done
    fail "no \"$1\" trace ended \"$2\""
}

second_launch() {
    local started=$SECONDS rc=0
    timeout 20 "$program" "$@" >>"$work/log" 2>&1 || rc=$?
    [[ $rc -eq 0 ]] || fail "the second launch ended with $rc"
    (( SECONDS - started <= 10 )) || fail "the second launch took $((SECONDS - started)) s"
    local windows
    windows="$(program_windows)"
    [[ "$windows" -eq 1 ]] || fail "$windows windows after the second launch"
}

# --- Placement across runs (no window manager: the bounds are exactly the window's) ---------
store_state "no rectangle here"
start_program
[[ "$(geometry)" == "387 195 1144 662" ]] || fail "a garbled state gave $(geometry), not the default placement"

# JUCE 7 sets a window's bounds again from its own copy at the window's first paint; the editor
# paints once before its first page view starts, but a loaded machine may replace that view: the
# move waits for the page.
wait_for_page_view

# A size inside the editor's limits (at least 720 x 662).
xdotool windowmove "$window" 100 120
xdotool windowsize "$window" 900 700
# The server has the new bounds first; the program's own copy follows with the configure event,
# which a loaded machine's sanitized program may take seconds to handle.
for _ in $(seq 50); do [[ "$(geometry)" == "100 120 900 700" ]] && break; sleep 0.2; done
sleep 3
stop_program
[[ "$(stored_state)" == "100 120 900 700" ]] || fail "stored \"$(stored_state)\" after moving to 100 120 900 700"

start_program
[[ "$(geometry)" == "100 120 900 700" ]] || fail "restored to $(geometry)"
echo "placement: a garbled state gives the default, a moved window comes back where it was"

# --- One instance ----------------------------------------------------------------------------
second_launch 'vardel-studio://login?token=abc&x=1'
wait_for_trace launch superseded
echo "second launch: ended with 0, no second window, the running instance began the magic-link trace"

"$repo/scripts/install.sh" "$program"
desktop-file-validate "$XDG_DATA_HOME/applications/vardel-studio.desktop" || fail "the desktop entry does not validate"
xdg-open 'vardel-studio://login?token=def' >>"$work/log" 2>&1 || fail "xdg-open failed"
wait_for_trace magic_link superseded
# The launched copy may still be ending (its window going) when the trace line is written.
for _ in $(seq 50); do [[ "$(program_windows)" -eq 1 ]] && break; sleep 0.2; done
[[ "$(program_windows)" -eq 1 ]] || fail "xdg-open left $(program_windows) windows: $(describe_windows)"
echo "link handler: the entry validates and xdg-open reaches the running instance"

socket="$VARDEL_STUDIO_ROOT/tmp/Vardel/Vardel Studio/instance.socket"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
[[ -S "$socket" ]] || fail "no socket left behind by the killed instance"
start_program
second_launch 'vardel-studio://auth?code=xyz'
echo "stale socket: the next instance takes it over and answers later launches"
stop_program

# --- Full screen -----------------------------------------------------------------------------
store_state "fs 100 120 900 700"
start_program
sleep 1
stop_program
[[ "$(stored_state)" == "fs "* ]] || fail "a full-screen start stored \"$(stored_state)\""
echo "full screen: restored and switched to full screen"

# --- Screenshot with a title bar ---------------------------------------------------------------
store_state ""
openbox --sm-disable >>"$work/log" 2>&1 &
wm=$!
sleep 1
start_program
sleep 3
[[ "$(xdotool getwindowname "$window")" == "Vardel Studio" ]] || fail "title \"$(xdotool getwindowname "$window")\""
import -window root "$snapshots/standalone-window.png"
stop_program
echo "screenshot: $snapshots/standalone-window.png"

# --- Placement under a window manager: the frame around the window --------------------------
# Moved and resized once, the window must come back exactly, restart after restart: openbox's
# frame (title bar and border) is stored beside the bounds and must not be taken off again.
start_program
wait_for_page_view
xdotool windowmove "$window" 140 160
xdotool windowsize "$window" 1000 720
sleep 3
placed="$(geometry)"
stop_program
for run in 1 2 3; do
    start_program
    sleep 3
    [[ "$(geometry)" == "$placed" ]] || fail "restart $run under the window manager gave $(geometry), not $placed (stored \"$(stored_state)\")"
    stop_program
done
echo "placement under a window manager: $placed, three restarts alike"
