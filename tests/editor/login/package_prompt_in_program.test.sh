#!/usr/bin/env bash
# The package prompt and the missing-assets window in the shipped program, on a display of its
# own with openbox, signed in to the fake web service, each reached as a user reaches it:
# - the preset browser lists "Forest Walk" of the Forest Ambience package, which is not
#   installed; searched for and clicked, it brings the "Package Required" prompt, which Escape
#   closes and whose Install opens the Content Library;
# - a user preset that plays ~/Samples/Rain.wav, written by the product's preset writer
#   (vardel_sample_preset_tool) after the first session; the sample is deleted, and at the next
#   start (still signed in) the preset clicked in the browser's User list brings the
#   missing-assets window, which OK closes.
# Screenshots go to VARDEL_SNAPSHOT_DIR, else "snapshots" beside the test programs, as
# program-package-prompt*.png and program-missing-assets.png.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
fake_presets="$here/package_prompt_presets.json"
source "$here/../program_under_openbox.sh"
enter_program_display "$0" "$@"
preset_tool="$tools/vardel_sample_preset_tool"
[[ -x "$preset_tool" ]] || { echo "needs $preset_tool: skipped"; exit 77; }

# Where the preset browser's parts lie in a 1144 x 662 editor.
search_x=296 search_y=107
user_filter_x=234 user_filter_y=212
first_row_x=200 first_row_y=253
noticed_row_y=286   # the first row under the page's "Preset is locked" notice
install_x=676 install_y=394
missing_ok_x=790 missing_ok_y=416

# area_changed <before> <after> <width> <height> <x> <y>: that area of the editor differs in
# over a fifth of its pixels between the two screenshots.
area_changed() {
    local area distance
    area="$(editor_area "$3" "$4" "$5" "$6")"
    convert "$1" -crop "$area" +repage "$work/area-before.png"
    convert "$2" -crop "$area" +repage "$work/area-after.png"
    distance="$(compare -metric AE "$work/area-before.png" "$work/area-after.png" null: 2>&1 || true)"
    (( $(printf '%.0f' "${distance%% *}") > $3 * $4 / 5 ))
}

# click_until_area_changes <x> <y> <width> <height> <area x> <area y>: clicks, then waits up to
# 5 s for over a fifth of that area of the editor to change (a hover highlight is less); clicks
# again, three times in all, then fails.
click_until_area_changes() {
    import -window root "$work/before-click.png"
    for _ in 1 2 3; do
        click_editor "$1" "$2" 0.2
        for _ in $(seq 20); do
            import -window root "$work/now.png"
            area_changed "$work/before-click.png" "$work/now.png" "$3" "$4" "$5" "$6" && { sleep 1; return 0; }
            sleep 0.25
        done
    done
    return 1
}

# top_windows: the ids of the screen's top-level windows, sorted.
top_windows() { xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }' | sort; }

# new_window_shown <ids before>: a top-level window not among them is viewable and at least
# 400 x 150 (a dialog, not a tooltip).
new_window_shown() {
    local id info
    for id in $(comm -13 <(echo "$1") <(top_windows)); do
        info="$(xwininfo -id "$id" 2>/dev/null)" || continue
        grep -q "Map State: IsViewable" <<<"$info" || continue
        (( $(awk '/Width:/ { print $2 }' <<<"$info") >= 400 && $(awk '/Height:/ { print $2 }' <<<"$info") >= 150 )) && return 0
    done
    return 1
}

launch_program classic || fail "the program's window did not appear"
sign_in || fail "the sign-in did not reach the service"
# The package prompt: the locked preset searched for and clicked.
click_editor "$search_x" "$search_y" 0.5
xdotool type --delay 40 "Forest Walk"
sleep 1.5
shot "$shots/program-package-prompt-listed.png" || fail "nothing drawn"
click_until_area_changes "$first_row_x" "$first_row_y" 300 120 422 271 || fail "no prompt came when the locked preset was clicked"
shot "$shots/program-package-prompt.png" || fail "nothing drawn"
xdotool search --onlyvisible --name '^Package Required$' >/dev/null || fail "no window titled \"Package Required\""

# Escape cancels: the prompt goes and the library does not open.
xdotool key Escape
sleep 1.5
! xdotool search --onlyvisible --name '^Package Required$' >/dev/null || fail "Escape left the prompt open"
import -window root "$work/escaped.png"
! area_changed "$shots/program-package-prompt-listed.png" "$work/escaped.png" 600 300 300 200 || fail "Escape opened the Content Library"
click_until_area_changes "$first_row_x" "$noticed_row_y" 300 120 422 271 || fail "no prompt came at the second click"

# Install: the Content Library, at the package's tile.
click_until_area_changes "$install_x" "$install_y" 600 300 300 200 || fail "Install did not open the Content Library"
sleep 1
! xdotool search --onlyvisible --name '^Package Required$' >/dev/null || fail "the prompt stayed after Install"
shot "$shots/program-package-prompt-install.png" || fail "nothing drawn"
stop_program

# The preset written as the program writes one, with a sample of the user's own.
user_presets="$root/config/Vardel/Vardel Studio/Presets/main"
mkdir -p "$work/home/Samples" "$user_presets"
python3 - "$work/home/Samples/Rain.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1); out.setsampwidth(2); out.setframerate(48000)
    out.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(i * 0.05))) for i in range(48000)))
PY
HOME="$work/home" VARDEL_STUDIO_ROOT="$root" XDG_CACHE_HOME="$work/cache" \
    "$preset_tool" "$user_presets/Rain Study.vsp" "$work/home/Samples/Rain.wav" >"$work/preset.log" 2>&1 \
    || { cat "$work/preset.log"; fail "the preset tool failed"; }

# The next start, signed in still: the sample gone, the user preset clicked in the User list.
rm "$work/home/Samples/Rain.wav"
launch_program classic || fail "the program's window did not appear again"
sleep 3
click_editor "$user_filter_x" "$user_filter_y" 1
shot "$shots/program-missing-assets-listed.png" || fail "nothing drawn"
windows="$(top_windows)"
click_until_area_changes "$first_row_x" "$first_row_y" 300 120 422 271 || fail "no missing-assets window came when the preset was clicked"
shot "$shots/program-missing-assets.png" || fail "nothing drawn"
new_window_shown "$windows" || fail "the missing-samples window is not a window of its own"
click_editor "$missing_ok_x" "$missing_ok_y" 1.5
! new_window_shown "$windows" || fail "OK left the missing-samples window open"
stop_program
echo "package prompt and missing-assets screenshots written to $shots"
