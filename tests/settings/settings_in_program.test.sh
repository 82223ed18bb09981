#!/usr/bin/env bash
# The settings window in the shipped program, opened through the editor's burger menu ("Settings"),
# every tab clicked and screenshot in Classic and Darker, on a display of its own with openbox.
# Screenshots go to VARDEL_SNAPSHOT_DIR, else "snapshots" beside the test programs, as
# program-settings-<tab>-<theme>.png.
set -euo pipefail

source "$(dirname "$0")/../editor/program_under_openbox.sh"
enter_program_display "$0" "$@"

# The tab column of the settings panel in a 1144 x 662 editor: 36-pixel tabs 40 apart.
tabs=(account library audio dragdrop appearance help update about)
sums=()
for theme in classic darker; do
    start_program "$theme" || fail "the program's window did not appear"
    open_burger_menu || fail "the menu did not open"
    # The settings panel replaces the editor's middle; its first tab shows.
    click_until_changed 80 "$settings_item_y" 600 300 300 150 || fail "Settings did not open the settings window"
    for id in "${!tabs[@]}"; do
        if (( id > 0 )); then
            click_until_changed 214 $((122 + 40 * id)) 600 60 346 40 || fail "the ${tabs[$id]} tab did not show"
        fi
        file="$shots/program-settings-${tabs[$id]}-$theme.png"
        shot "$file" || fail "$file shows nothing"
        sums+=("$(convert "$file" -crop "$(editor_area 916 598 114 32)" -format '%#' info:)")
    done
    stop_program
done

# Each tab in each theme drew something of its own.
distinct="$(printf '%s\n' "${sums[@]}" | sort -u | wc -l)"
(( distinct == ${#tabs[@]} * 2 )) || fail "only $distinct different settings screens of $(( ${#tabs[@]} * 2 ))"
echo "settings tabs opened from the menu and written to $shots"
