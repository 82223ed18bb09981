#!/usr/bin/env bash
# The shipped program's burger menu on a display of its own with openbox: screenshots of the menu
# open in the perform and the edit mode (Tab switches), and of "Start Walkthrough" chosen in the
# edit mode, which shows the walkthrough's first step in the perform mode. Screenshots go to
# VARDEL_SNAPSHOT_DIR, else "snapshots" beside the test programs, as program-menu-*.png.
set -euo pipefail

source "$(dirname "$0")/program_under_openbox.sh"
enter_program_display "$0" "$@"

start_program classic || fail "the program's window did not appear"
open_burger_menu || fail "the menu did not open"
shot "$shots/program-menu-perform.png" || fail "nothing drawn"
perform_mode_shown "$shots/program-menu-perform.png" || fail "the program did not start in the perform mode"
xdotool key Escape
sleep 1

xdotool key Tab   # the view shortcut: edit mode
for _ in $(seq 40); do
    sleep 0.5
    import -window root "$work/edit.png"
    perform_mode_shown "$work/edit.png" || break
done
! perform_mode_shown "$work/edit.png" || fail "Tab did not switch to the edit mode"
click_editor 600 650 1   # the pointer leaves the button and comes back, as a hand does
open_burger_menu || fail "the menu did not open in the edit mode"
shot "$shots/program-menu-edit.png" || fail "nothing drawn"
edit_menu="$(convert "$shots/program-menu-edit.png" -crop "$(editor_area 191 560 20 45)" -format '%#' info:)"
perform_menu="$(convert "$shots/program-menu-perform.png" -crop "$(editor_area 191 560 20 45)" -format '%#' info:)"
# In the edit mode the menu ends at "Toggle Perform/Edit View": shorter than in the perform mode.
[[ "$edit_menu" != "$perform_menu" ]] || fail "the menu is the same in both modes"

# The item lights up as soon as the pointer is on it, but a loaded program can take the press as
# part of the menu's opening and drop it (the menu stays open, the item lit): pressed again until
# the walkthrough brings the perform mode.
walkthrough_started=0
for _ in 1 2 3; do
    click_editor 80 "$walkthrough_item_y" 0.2
    for _ in $(seq 30); do
        sleep 0.5
        import -window root "$work/walkthrough.png"
        if perform_mode_shown "$work/walkthrough.png"; then walkthrough_started=1; break; fi
    done
    (( walkthrough_started )) && break
done
sleep 1   # the walkthrough's first step fades in
shot "$shots/program-menu-walkthrough.png" || fail "nothing drawn"
perform_mode_shown "$shots/program-menu-walkthrough.png" || fail "the walkthrough did not bring the perform mode"
stop_program

# A plug-in's editor (vardel_menu_tool's window): no program items, no shortcut texts.
tool="$tools/vardel_menu_tool"
if [[ -x "$tool" ]]; then
    mkfifo "$work/in"
    VARDEL_STUDIO_ROOT="$work/tool-root" HOME="$work/home" "$tool" --plugin <"$work/in" >"$work/tool.log" 2>&1 &
    program_pid=$!
    exec 3>"$work/in"
    window=""
    for _ in $(seq 300); do
        grep -qx ready "$work/tool.log" 2>/dev/null && window="$(xdotool search --name '^Menu tool$' 2>/dev/null | head -n 1 || true)"
        [[ -n "$window" ]] && break
        sleep 0.2
    done
    [[ -n "$window" ]] || fail "the tool's window did not appear"
    sleep 2
    editor_x="$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print $4 }')"
    editor_y="$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ { print $4 }')"
    open_burger_menu || fail "the plug-in's menu did not open"
    shot "$shots/tool-menu-plugin.png" || fail "nothing drawn"
    xdotool key Escape
    echo quit >&3
    exec 3>&-
fi
echo "menu screenshots written to $shots"
