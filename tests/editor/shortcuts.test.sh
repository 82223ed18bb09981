#!/usr/bin/env bash
# The program window's shortcut listener under real key presses: Ctrl+Tab held for 1.5 s (X
# repeats it) toggles the preset browser's library once, the press after the release once more.
# The editor is vardel_menu_tool's, over fake page views that are ready and have sounds.
set -euo pipefail

tools="${1:?usage: shortcuts.test.sh <folder of the test programs>}"
tool="$tools/vardel_menu_tool"
source "$(dirname "$0")/../support/own_display.sh"
needs xvfb-run xdotool "$tool"
on_own_display 1280x800 "$@"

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
wait_for_line "$work/tool.log" '^ready$' 30 || fail "the editor did not come up"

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
