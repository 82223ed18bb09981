#!/usr/bin/env bash
# The program's perform and edit views on a display of its own with a window manager: the mode
# buttons clicked with the real pointer (xdotool) and the whole screen grabbed in each mode
# (ui-mode-views-<state>-<mode>.png in the snapshot folder), first with the init preset, then
# with engines on the four tabs and pads in the perform area, given as the processor state in
# the program's settings file. The first start signs in to the fake web service; the second
# start, in the same data root, must come back signed in without asking. Checks that each click
# changed the view, and that the engines change the edit view.
set -euo pipefail

source "$(dirname "$0")/../editor/program_under_openbox.sh"
enter_program_display "$0" "$@"
state_tool="$tools/vardel_mode_views_state_tool"
[[ -x "$state_tool" ]] || { echo "needs $state_tool: skipped"; exit 77; }

if [[ -n "${VARDEL_FACTORY_CONTENT:-}" && -f "$VARDEL_FACTORY_CONTENT/manifest.json" ]]; then
    VARDEL_STUDIO_ROOT="$work/root-classic" bash "$repo_root/scripts/install-factory-content.sh" "$VARDEL_FACTORY_CONTENT"
fi

# A mode button: its design x in the 1144-wide top bar, right-anchored to the window's width.
click_mode() {
    local width
    width="$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')"
    click_editor $(($1 + width - 1144 + 18)) 24 2
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended after a mode click"
}

grab() { shot "$shots/ui-mode-views-$1.png" || fail "ui-mode-views-$1.png shows nothing"; }

differs() {
    local distance
    distance="$(compare -metric AE "$shots/ui-mode-views-$1.png" "$shots/ui-mode-views-$2.png" null: 2>&1 || true)"
    [[ "${distance%% *}" =~ ^[0-9.e+]+$ ]] || fail "compare gave \"$distance\""
    [[ "$(printf '%.0f' "${distance%% *}")" -gt 2000 ]]
}

# middle_of_editor <file>: the middle of the editor now, where the sign-in page lies.
middle_of_editor() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "$(editor_area 400 300 372 180)" +repage "$1"
}

refreshes() { grep -c "POST /api/v1/token/refresh/ 200" "$work/requests.log" 2>/dev/null || true; }

perform_x=772
edit_x=820

launch_program classic || fail "the program's window did not appear"
middle_of_editor "$work/sign-in.png"
sign_in || fail "the sign-in did not reach the service"
click_mode "$edit_x"
grab init-edit
click_mode "$perform_x"
grab init-perform
stop_program
differs init-edit init-perform || fail "the edit button left the perform view in place"

# The tool is a processor of its own in the same data root, as a second copy of the program is.
HOME="$work/home" VARDEL_STUDIO_ROOT="$root" XDG_CACHE_HOME="$work/cache" \
    "$state_tool" "$root/config/Vardel/Vardel Studio/Vardel Studio.settings" >"$work/state.log" 2>&1 \
    || { cat "$work/state.log"; fail "the state tool failed"; }

# The stored sign-in is renewed at start: no sign-in page comes back.
refreshed="$(refreshes)"
launch_program classic || fail "the program's window did not appear again"
for _ in $(seq 40); do (( $(refreshes) > refreshed )) && break; sleep 0.5; done
(( $(refreshes) > refreshed )) || { cat "$work/requests.log"; fail "the second start did not renew the stored sign-in"; }
sleep 3
middle_of_editor "$work/second-start.png"
distance="$(compare -metric AE "$work/sign-in.png" "$work/second-start.png" null: 2>&1 || true)"
(( $(printf '%.0f' "${distance%% *}") > 20000 )) || fail "the second start shows the sign-in page again"
click_mode "$perform_x"
grab engines-perform
click_mode "$edit_x"
grab engines-edit
stop_program
differs engines-edit engines-perform || fail "the edit button left the perform view in place"
differs engines-edit init-edit || fail "the engines of the stored state do not show in the edit view"
echo "requests:"; sort "$work/requests.log" | uniq -c
echo "mode views: screenshots in $shots"
