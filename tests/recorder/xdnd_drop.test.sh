#!/usr/bin/env bash
# Drags takes out of the recorder area with the real pointer (xdotool) into a bare XDND drop
# target on a display of its own, and checks that the received text/uri-list decodes to the
# exported files (names with a space, "%" and "#" in a folder with ","), that "Dragged Recording"
# is logged once per drag with its kind and type, and that a drag ending inside the window drops
# and logs nothing.
set -euo pipefail

tools="${1:?usage: xdnd_drop.test.sh <folder of the test tools>}"
area_tool="$tools/vardel_recorder_area_tool"
target_tool="$tools/vardel_drop_target"
source "$(dirname "$0")/../support/own_display.sh"
source "$(dirname "$0")/../support/xdnd_drag.sh"
needs xvfb-run xdotool python3 "$area_tool" "$target_tool"
on_own_display 1280x800 "$@"

work="$(mktemp -d)"
folder="$work/Takes, 2025"
area_pid=""
target_pid=""
cleanup() {
    [[ -n "$area_pid" ]] && kill "$area_pid" 2>/dev/null || true
    [[ -n "$target_pid" ]] && kill "$target_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "$1"; echo "--- area tool:"; cat "$work/area.log" "$work/area.err" 2>/dev/null || true; echo "--- drops:"; cat "$work/drops" || true; exit 1; }

# The drop target to the right of the area's window.
"$target_tool" --x 700 --y 100 --width 300 --height 300 >"$work/drops" 2>"$work/target.err" &
target_pid=$!
wait_for_line "$work/drops" '^ready$' || fail "the drop target did not come up"

start_area() {
    mkfifo "$work/in"
    VARDEL_STUDIO_ROOT="$work/root" HOME="$work/home" "$area_tool" --folder "$folder" "$@" <"$work/in" >"$work/area.log" 2>"$work/area.err" &
    area_pid=$!
    exec 3>"$work/in"
    wait_for_line "$work/area.log" '^ready$' || fail "the recorder area did not come up"
    read -r _ stereo_x stereo_y < <(grep '^stereo ' "$work/area.log")
    read -r _ stems_x stems_y < <(grep '^stems ' "$work/area.log")
    read -r _ inside_x inside_y < <(grep '^inside ' "$work/area.log")
}

stop_area() {
    echo quit >&3
    exec 3>&-
    wait "$area_pid" || true
    area_pid=""
    rm -f "$work/in"
}

drops_seen=1
# Drags, then checks the next drop's decoded paths against the expected files.
drag_out() {
    local x=$1 y=$2
    shift 2
    pointer_drag "$x" "$y" 850 250
    drops_seen=$((drops_seen + 1))
    for _ in $(seq 100); do
        [[ "$(wc -l <"$work/drops")" -ge "$drops_seen" ]] && break
        sleep 0.1
    done
    local line
    line="$(sed -n "${drops_seen}p" "$work/drops")"
    [[ -n "$line" ]] || fail "nothing was dropped"
    local decoded
    decoded="$(dropped_paths "$line")" || fail "bad drop: $line"
    local expected
    expected="$(printf '%s\n' "$@")"
    [[ "$decoded" == "$expected" ]] || fail "dropped
$decoded
expected
$expected"
    for file in "$@"; do
        [[ -f "$file" ]] || fail "the dropped file $file does not exist"
    done
    echo "dropped: $(tr '\n' '|' <<<"$decoded")"
}

count_events() { grep -c -F -x -- "$1" "$work/area.log" || true; }

# A recorded take: mix, then stems, then a drag that ends inside the window.
start_area --preset "100% Rain"
drag_out "$stereo_x" "$stereo_y" "$folder/Mix/VS_100% Rain_1.wav"
drag_out "$stems_x" "$stems_y" "$folder/Stem/VS_100% Rain_Stem 1_1.wav" "$folder/Stem/VS_100% Rain_Stem 2_1.wav" \
    "$folder/Stem/VS_100% Rain_Stem 3_1.wav" "$folder/Stem/VS_100% Rain_Stem 4_1.wav"
pointer_drag "$stereo_x" "$stereo_y" "$inside_x" "$inside_y"
sleep 1.5
[[ "$(wc -l <"$work/drops")" -eq "$drops_seen" ]] || fail "a drag inside the window dropped something"
[[ "$(count_events $'event Dragged Recording\tDnD type=Mix\tType=Recording')" -eq 1 ]] || fail "the mix drag was not logged once"
[[ "$(count_events $'event Dragged Recording\tDnD type=Stems\tType=Recording')" -eq 1 ]] || fail "the stem drag was not logged once"
stop_area

# A render: its own files, "#" and "%" in their names.
start_area --render "Rain #1 100%.wav" "Wind #2.wav" "Stem 50% b.wav"
drag_out "$stereo_x" "$stereo_y" "$folder/Mix/Rain #1 100%.wav"
drag_out "$stems_x" "$stems_y" "$folder/Stem/Wind #2.wav" "$folder/Stem/Stem 50% b.wav"
[[ "$(count_events $'event Dragged Recording\tDnD type=Mix\tType=Render')" -eq 1 ]] || fail "the render's mix drag was not logged once"
[[ "$(count_events $'event Dragged Recording\tDnD type=Stems\tType=Render')" -eq 1 ]] || fail "the render's stem drag was not logged once"
stop_area

echo "external drops carry the exported files; each drag out is logged once, a drag inside the window not at all"
