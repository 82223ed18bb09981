#!/usr/bin/env bash
# Drags sounds out of the shipped program's sounds tab with the real pointer (xdotool) into a bare
# XDND drop target, on a display of its own with openbox, the sound library being the fake web
# service. The program's data root lies in a folder with a space, "%", "#" and ",".
# - A sound chosen in the list has its master fetched ahead; once it is stored, the first drag
#   drops its file: the received text/uri-list decodes to the stored master, which is claimed.
# - A sound never chosen: the first drag drops nothing and starts its master; the next one drops.
# Screenshots go to VARDEL_SNAPSHOT_DIR, else "snapshots" beside the test programs, as sfx-drag-*.png.
set -euo pipefail

tools="${1:?usage: sfx_drag.test.sh <folder of the test programs>}"
source "$(dirname "$0")/../support/own_display.sh"
needs python3 "$tools/vardel_drop_target"
source "$(dirname "$0")/../support/xdnd_drag.sh"
source "$(dirname "$0")/program_under_openbox.sh"

if [[ -n "${VARDEL_OWN_DISPLAY:-}" ]]; then
    # Every folder of the check, the data root with it, lies inside this one.
    outer="$(mktemp -d)"
    export TMPDIR="$outer/Sounds #2, 50% wet"
    mkdir -p "$TMPDIR"
fi
enter_program_display "$0" "$@"

target_pid=""
stop_target() { stop_process target_pid; }
trap 'stop_target; stop_program; stop_openbox; stop_services; rm -rf "$outer"' EXIT

drops="$work/drops"
fail_logs=("drops:$drops")

start_program classic || fail "the program's window did not appear"
masters="$work/root-classic/tmp/Vardel/Vardel Studio/sfx_drag"

# The sounds tab, with the fake library's two sounds (rows 36 pixels apart).
click_editor 127 106 2
rain_y=179
wind_y=215

# The drop target over the empty part of the list, above the program's window.
"$tools/vardel_drop_target" --x 700 --y 330 --width 300 --height 200 >"$drops" 2>"$work/target.err" &
target_pid=$!
wait_for_line "$drops" '^ready$' || fail "the drop target did not come up"
target_window="$(timeout 5 xdotool search --sync --name '^Drop target$' 2>/dev/null | head -n 1 || true)"
[[ -n "$target_window" ]] || fail "the drop target's window was not found"
sleep 0.5
target_x=$(( $(xwininfo -id "$target_window" | awk '/Absolute upper-left X/ { print $4 }') + 150 ))
target_y=$(( $(xwininfo -id "$target_window" | awk '/Absolute upper-left Y/ { print $4 }') + 100 ))

# drag <editor x> <editor y>: from there to the target.
drag() {
    locate_editor
    pointer_drag $((editor_x + $1)) $((editor_y + $2)) "$target_x" "$target_y"
}

drop_count() { grep -c '^drop' "$drops" || true; }

# expect_drop <drops before> <file>: the next drop arrives and its list decodes to exactly that
# file, which exists and is claimed (its ".unclaimed" marker is gone).
expect_drop() {
    local before="$1" file="$2" line decoded
    for _ in $(seq 100); do
        (( $(drop_count) > before )) && break
        sleep 0.1
    done
    line="$(grep '^drop' "$drops" | sed -n "$((before + 1))p" || true)"
    [[ -n "$line" ]] || fail "nothing was dropped"
    decoded="$(dropped_paths "$line")" || fail "bad drop: $line"
    [[ "$decoded" == "$file" ]] || fail "dropped
$decoded
expected
$file"
    [[ -s "$file" ]] || fail "the dropped file $file does not exist"
    for _ in $(seq 20); do
        [[ ! -e "$file.unclaimed" ]] && break
        sleep 0.1
    done
    [[ ! -e "$file.unclaimed" ]] || fail "the dropped file was not claimed"
    echo "dropped: $decoded"
}

# wait_for_master <file>: the master is stored, and a moment passes for the page to learn of it.
wait_for_master() {
    for _ in $(seq 100); do
        [[ -s "$1" && ! -e "$1.part" ]] && { sleep 1.5; return 0; }
        sleep 0.1
    done
    fail "the master $1 was not stored"
}

streams() { grep -c -F "GET /sfx/api/stream/$1/ 200" "$work/requests.log" || true; }

# A chosen sound: the pointer rests on it, the click chooses it (its preview and its master
# ahead); once stored, the first drag drops it.
rain="$masters/101/Rain Heavy 50%.wav"
click_editor 300 "$rain_y" 1
wait_for_master "$rain"
[[ "$(streams 101)" -eq 1 ]] || fail "the chosen sound's master was not fetched once"
[[ -e "$rain.unclaimed" ]] || fail "the fetched master was claimed before any drag"
shot "$shots/sfx-drag-chosen.png" || fail "nothing drawn"
drag 300 "$rain_y"
expect_drop 0 "$rain"

# A sound never chosen: the drag finds no master, drops nothing and starts it (slow, about 6 s).
wind="$masters/102/Wind Gust.wav"
[[ "$(streams 102)" -eq 0 ]] || fail "the other sound's master was fetched before any drag"
drag 300 "$wind_y"
sleep 1
[[ "$(drop_count)" -eq 1 ]] || fail "a drag before the master was stored dropped something"
[[ "$(streams 102)" -eq 1 ]] || fail "the refused drag did not start the master"
[[ ! -s "$wind" ]] || fail "the slow master was stored at once"
shot "$shots/sfx-drag-preparing.png" || fail "nothing drawn"
wait_for_master "$wind"
shot "$shots/sfx-drag-ready.png" || fail "nothing drawn"
drag 300 "$wind_y"
expect_drop 1 "$wind"
[[ "$(streams 102)" -eq 1 ]] || fail "the master was fetched again"
echo "sound drags carry the stored masters; a drag before the master is stored drops nothing, the next one drops"
