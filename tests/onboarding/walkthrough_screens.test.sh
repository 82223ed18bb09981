#!/usr/bin/env bash
# Runs the welcome walkthrough on a display of its own with a window manager (openbox), the
# steps advanced by the real pointer (xdotool) where the user clicks and by the tool's commands
# where the editor would report an action, and grabs the whole screen at each step
# (onboarding-welcome-screen-N.png in the snapshot folder). Checks that the five steps show in
# order and that the sequence finishes.
set -euo pipefail

tools="${1:?usage: walkthrough_screens.test.sh <folder of the test tools>}"
tool="$tools/vardel_walkthrough_tool"
source "$(dirname "$0")/../support/own_display.sh"
needs xvfb-run openbox xdotool import "$tool"
on_own_display 1280x800 "$@"

snapshots="${VARDEL_SNAPSHOT_DIR:-$tools/snapshots}"
mkdir -p "$snapshots"
work="$(mktemp -d)"
tool_pid=""
wm_pid=""
cleanup() {
    exec 3>&- 2>/dev/null || true
    [[ -n "$tool_pid" ]] && kill "$tool_pid" 2>/dev/null || true
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "$1"; echo "--- tool:"; cat "$work/tool.log" "$work/tool.err" 2>/dev/null || true; exit 1; }

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 1

mkfifo "$work/in"
VARDEL_STUDIO_ROOT="$work/root" HOME="$work/home" "$tool" <"$work/in" >"$work/tool.log" 2>"$work/tool.err" &
tool_pid=$!
exec 3>"$work/in"

grab() {
    sleep 0.5
    import -window root "$snapshots/onboarding-welcome-screen-$1.png"
}

next_position() {
    wait_for_line "$work/tool.log" "^next " || fail "no Next button at step $1"
    grep '^next ' "$work/tool.log" | tail -n 1
}

wait_for_line "$work/tool.log" '^step 1 Use XY pad$' || fail "step 1 did not show"
read -r _ pad_x pad_y < <(grep '^pad ' "$work/tool.log")
grab 1
# A click before the window is mapped where it was placed reaches nothing (a loaded machine
# maps it late): the click is repeated until the step changes.
reached=""
for _ in 1 2 3 4 5; do
    xdotool mousemove "$pad_x" "$pad_y" click 1
    if wait_for_line "$work/tool.log" '^step 2 Drag Recording$' 4; then
        reached=1
        break
    fi
done
[[ -n "$reached" ]] || fail "a click on the pad did not reach step 2"

grab 2
echo deliver >&3
wait_for_line "$work/tool.log" '^step 3 Drag Stems$' || fail "a finished drag did not reach step 3"

grab 3
read -r _ next_x next_y < <(next_position 3)
xdotool mousemove "$next_x" "$next_y" click 1
wait_for_line "$work/tool.log" '^step 4 Change Preset$' || fail "Next did not reach step 4"

grab 4
echo load-preset >&3
wait_for_line "$work/tool.log" '^step 5 Explore Sounds$' || fail "loading a preset did not reach step 5"

grab 5
echo sounds-tab >&3
wait_for_line "$work/tool.log" '^finished$' || fail "the sounds tab did not finish the walkthrough"

expected=$'step 1 Use XY pad\nstep 2 Drag Recording\nstep 3 Drag Stems\nstep 4 Change Preset\nstep 5 Explore Sounds'
actual="$(grep '^step ' "$work/tool.log")"
[[ "$actual" == "$expected" ]] || fail "steps out of order: $actual"

echo quit >&3
wait "$tool_pid" || fail "the tool failed"
tool_pid=""
echo "five steps shown and grabbed into $snapshots"
