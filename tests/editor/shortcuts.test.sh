#!/usr/bin/env bash
# The program window's shortcut listener under real key presses: Ctrl+Tab held for 1.5 s (X
# repeats it) toggles the preset browser's library once, the press after the release once more.
# The editor is vardel_menu_tool's, over fake page views that are ready and have sounds.
set -euo pipefail

tools="${1:?usage: shortcuts.test.sh <folder of the test programs>}"
tool="$tools/vardel_menu_tool"
for needed in xvfb-run xdotool; do
    if ! command -v "$needed" >/dev/null; then
        echo "needs $needed: skipped"
        exit 77
    fi
done
if [[ ! -x "$tool" ]]; then
    echo "needs vardel_menu_tool: skipped"
    exit 77
fi

if [[ -z "${VARDEL_SHORTCUTS_OWN_DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" env VARDEL_SHORTCUTS_OWN_DISPLAY=1 bash "$0" "$@"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
work="$(mktemp -d)"
tool_pid=""
cleanup() {
    [[ -n "$tool_pid" ]] && kill "$tool_pid" 2>/dev/null || true
    [[ -n "$tool_pid" ]] && wait "$tool_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; echo "--- tool:"; cat "$work/tool.log" "$work/tool.err" 2>/dev/null || true; exit 1; }

mkfifo "$work/in"
VARDEL_STUDIO_ROOT="$work/root" HOME="$work/home" "$tool" <"$work/in" >"$work/tool.log" 2>"$work/tool.err" &
tool_pid=$!
exec 3>"$work/in"
for _ in $(seq 300); do
    grep -qx ready "$work/tool.log" 2>/dev/null && break
    sleep 0.1
done
grep -qx ready "$work/tool.log" || fail "the editor did not come up"

window=""
for _ in $(seq 100); do
    window="$(xdotool search --name '^Menu tool$' 2>/dev/null | head -n 1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { fail "no window titled \"Menu tool\""; }
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5

xdotool keydown ctrl+Tab
sleep 1.5
xdotool keyup ctrl+Tab
sleep 0.5
xdotool key ctrl+Tab
sleep 1

echo quit >&3
exec 3>&-
wait "$tool_pid" || fail "the tool failed"
tool_pid=""

presses="$(grep -c '^press ctrl+tab$' "$work/tool.log" || true)"
toggles="$(grep -c '^event toggleLibrary "Keyboard Shortcut"$' "$work/tool.log" || true)"
# The held key must really have repeated, or the check would show nothing.
(( presses > 2 )) || fail "the held key gave only $presses presses"
(( toggles == 2 )) || fail "$toggles toggles for $presses presses (expected 2)"
echo "$presses presses of Ctrl+Tab gave $toggles toggles"
