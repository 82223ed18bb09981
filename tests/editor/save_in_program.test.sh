#!/usr/bin/env bash
# The shipped program on a display of its own with openbox and no audio device: the info area's
# no-output notice; "Save Preset As..." from the burger menu opens the dialog inside the editor
# with the current preset's name; Return saves it there and the User filter lists it. Screenshots go to VARDEL_SNAPSHOT_DIR,
# else "snapshots" beside the test programs, as program-save-*.png.
set -euo pipefail

source "$(dirname "$0")/program_under_openbox.sh"
enter_program_display "$0" "$@"

start_program classic || fail "the program's window did not appear"
sleep 2   # the no-output notice comes with the next second's check
shot "$shots/program-save-no-audio-output.png" || fail "nothing drawn"

open_burger_menu || fail "the menu did not open"
save_item_y=53   # the first row: "Save Preset As..."
click_until_changed 80 "$save_item_y" 600 400 272 100 || fail "the save dialog did not open"
shot "$shots/program-save-dialog.png" || fail "nothing drawn"

touch "$work/before-save"
xdotool key Return   # the suggested name, as it stands
for _ in $(seq 20); do
    saved="$(find "$root" -name '*.vsp' -newer "$work/before-save" 2>/dev/null | head -n 1)"
    [[ -n "$saved" ]] && break
    sleep 0.5
done
[[ -n "$saved" ]] || fail "Return in the dialog saved nothing"
echo "saved: $saved"
sleep 2
shot "$shots/program-save-saved.png" || fail "nothing drawn"

# The preset browser's User filter lists the saved preset without a restart.
click_until_changed 234 212 400 200 10 230 || fail "the User filter did not change the list"
shot "$shots/program-save-user-list.png" || fail "nothing drawn"
stop_program
