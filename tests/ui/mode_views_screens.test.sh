#!/usr/bin/env bash
# The program's perform and edit views on a display of its own with a window manager: the mode
# buttons clicked with the real pointer (xdotool) and the whole screen grabbed in each mode
# (ui-mode-views-<state>-<mode>.png in the snapshot folder), first with the init preset, then
# with engines on the four tabs and pads in the perform area, given as the processor state in
# the program's settings file. Checks that each click changed the view, and that the engines
# change the edit view.
set -euo pipefail

tools="${1:?usage: mode_views_screens.test.sh <folder of the test tools>}"
state_tool="$tools/vardel_mode_views_state_tool"
program="${VARDEL_STANDALONE_PROGRAM:-}"
if [[ -z "$program" ]]; then
    for candidate in "$tools/../VardelStudio_artefacts/Release/Standalone/Vardel Studio" \
                     "$tools/../VardelStudio_artefacts/Debug/Standalone/Vardel Studio"; do
        [[ -x "$candidate" ]] && program="$candidate" && break
    done
fi
for tool in xvfb-run openbox xdotool import compare; do
    if ! command -v "$tool" >/dev/null; then
        echo "needs $tool: skipped"; exit 77
    fi
done
if [[ ! -x "$program" || ! -x "$state_tool" ]]; then
    echo "needs the program and $state_tool: skipped"; exit 77
fi

if [[ -z "${VARDEL_MODE_VIEWS_DISPLAY:-}" ]]; then
    exec env VARDEL_MODE_VIEWS_DISPLAY=1 xvfb-run -a -s "-screen 0 1400x800x24" bash "${BASH_SOURCE[0]}" "$@"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
snapshots="${VARDEL_SNAPSHOT_DIR:-$tools/snapshots}"
mkdir -p "$snapshots"
work="$(mktemp -d)"
export HOME="$work/home" VARDEL_STUDIO_ROOT="$work/root" XDG_CACHE_HOME="$work/cache"
settings_file="$VARDEL_STUDIO_ROOT/config/Vardel/Vardel Studio/Vardel Studio.settings"
pid=""
wm=""
cleanup() {
    [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null || true
    [[ -n "$wm" ]] && kill "$wm" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*"; tail -40 "$work/log" 2>/dev/null || true; exit 1; }

if [[ -n "${VARDEL_FACTORY_CONTENT:-}" && -f "$VARDEL_FACTORY_CONTENT/manifest.json" ]]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/install-factory-content.sh" "$VARDEL_FACTORY_CONTENT"
fi

openbox >"$work/openbox.log" 2>&1 &
wm=$!
sleep 1

window=""
start_program() {
    "$program" >>"$work/log" 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --pid "$pid" --name '^Vardel Studio$' 2>/dev/null | head -1 || true)"
        [[ -n "$window" ]] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
        sleep 0.2
    done
    [[ -n "$window" ]] || fail "no window titled \"Vardel Studio\""
    xdotool windowsize --sync "$window" 1144 662 || true
    sleep 4
}

stop_program() {
    kill -TERM "$pid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

# A mode button: its design x in the 1144-wide top bar, right-anchored to the window's width.
click_mode() {
    local design_x="$1" width
    width="$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')"
    xdotool mousemove --window "$window" $((design_x + width - 1144 + 18)) 24 click 1
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "the program ended after a mode click"
}

grab() {
    import -window root "$snapshots/ui-mode-views-$1.png"
}

differs() {
    local distance
    distance="$(compare -metric AE "$snapshots/ui-mode-views-$1.png" "$snapshots/ui-mode-views-$2.png" null: 2>&1 || true)"
    [[ "${distance%% *}" =~ ^[0-9.e+]+$ ]] || fail "compare gave \"$distance\""
    [[ "$(printf '%.0f' "${distance%% *}")" -gt 2000 ]]
}

perform_x=772
edit_x=820

start_program
click_mode "$edit_x"
grab init-edit
click_mode "$perform_x"
grab init-perform
stop_program
differs init-edit init-perform || fail "the edit button left the perform view in place"

"$state_tool" "$settings_file" >"$work/state.log" 2>&1 || { cat "$work/state.log"; fail "the state tool failed"; }
start_program
click_mode "$perform_x"
grab engines-perform
click_mode "$edit_x"
grab engines-edit
stop_program
differs engines-edit engines-perform || fail "the edit button left the perform view in place"
differs engines-edit init-edit || fail "the engines of the stored state do not show in the edit view"
echo "mode views: screenshots in $snapshots"
