#!/usr/bin/env bash
# The shipped program's ambience generator against the fake web service, on a display of its own
# with openbox: a test sentence-encoder model, the factory folders and a delivered language-model
# key (made here, under a key-decryption key of this run's own). A description typed into the
# ambience generator card is answered with a plan of four factory ambiences and loads as "AI";
# a picture chosen through the image card's drop zone shows its preview, and so does one that
# another program drags onto the zone with the real pointer (XDND, as a file manager sends it).
# Screenshots go to VARDEL_SNAPSHOT_DIR, else "snapshots" beside the test programs, as
# program-ambience-*.png.
set -euo pipefail

tools="${1:?usage: ambience_in_program.test.sh <folder of the test programs>}"
here="$(dirname "$0")"
model="$tools/ml-fixtures/real-vocabulary.bin"
content="$tools/../factory/content"
source "$here/../../support/own_display.sh"
needs openssl xxd python3 "$tools/vardel_drag_source"
source "$here/../../support/xdnd_drag.sh"
[[ -f "$model" && -f "$content/manifest.json" ]] || { echo "needs the encoder's test model and the factory content: skipped"; exit 77; }
source "$here/../program_under_openbox.sh"

# The delivered key: hex IV + hex AES-256-CBC of the key, under this run's key-decryption key.
if [[ -n "${VARDEL_OWN_DISPLAY:-}" ]]; then
    decryption_key="$(openssl rand -hex 32)"
    iv="$(openssl rand -hex 16)"
    export VARDEL_FAKE_LANGUAGE_MODEL_KEY="$iv$(printf %s "sk-test-program-check" | openssl enc -aes-256-cbc -K "$decryption_key" -iv "$iv" -nosalt | xxd -p | tr -d '\n')"
fi
enter_program_display "$0" "$@"
fail_logs=("drag source:$work/source.log")
export VARDEL_LANGUAGE_MODEL_ORIGIN="$VARDEL_SERVICE_ORIGIN"
export VARDEL_LANGUAGE_MODEL_KEY_DECRYPTION_KEY="$decryption_key"

data="$work/root-classic/data/Vardel/Vardel Studio"
mkdir -p "$data/ttpResources"
cp "$model" "$data/ttpResources/.ttpmodel"
"$repo_root/scripts/install-factory-content.sh" "$content" "$data" >/dev/null
start_program classic || fail "the program's window did not appear"
# The factory-assets watcher embeds the beds with the test model.
wait_for_line "$data/ttpResources/.ttfEmbCache" '"fileName"' 60 || fail "the factory ambiences were not embedded"
sleep 1
# The width of the preset's name in the top bar: the generated preset's "AI" is two letters.
name_width() { convert "$1" -crop "$(editor_area 200 24 475 12)" +repage -colorspace gray -threshold 50% -trim -format '%w' info:; }
import -window root "$work/before.png"
(( $(name_width "$work/before.png") > 40 )) || fail "the top bar shows no preset name at start"

# A description typed into the ambience card: the service's plan loads as "AI".
click_editor 227 148 2
click_editor 227 185 1
xdotool type --delay 40 "rain on a window, waves and city traffic"
xdotool key Return
wait_for_line "$work/requests.log" "POST /v1/messages 200" 30 || fail "no plan was asked for"
sleep 3
shot "$shots/program-ambience-generated.png" || fail "nothing drawn"
width="$(name_width "$shots/program-ambience-generated.png")"
(( width > 5 && width < 25 )) || fail "the top bar does not name \"AI\" (its name is $width pixels wide)"

# The image card (below the closed ambience card): its drop zone opens the picture chooser; the
# picture's full path typed into its file field and Open show the picture in the zone.
convert -size 640x400 gradient:'#f2b03a-#24306e' -fill '#ffffff' -draw 'circle 320,200 320,260' "$work/Harbour at dusk.png"
click_editor 227 181 2
drop_zone="$(editor_area 370 100 40 195)"
import -window root "$work/image-card.png"
click_editor 227 240 3
shot "$shots/program-ambience-chooser.png" || fail "nothing drawn"
click_editor 582 517 0.5
xdotool type --delay 20 "$work/Harbour at dusk.png"
xdotool key Return   # the chooser goes to the picture's folder and names it
sleep 1
click_editor 818 557 3   # Open
shot "$shots/program-ambience-image.png" || fail "nothing drawn"
# share <file> <colour>: the part of the drop zone in that colour.
share() { convert "$1" -crop "$drop_zone" -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info:; }
orange() { share "$1" '#f2b03a'; }
python3 -c "import sys; sys.exit(0 if $(orange "$work/image-card.png") == 0 and $(orange "$shots/program-ambience-image.png") > 0.01 else 1)" \
    || fail "the picture's preview did not show in the image card"

# Another picture dragged from another program's window onto the zone with the real pointer: the
# drop goes to the program's window, which hands it to the page; its preview replaces the first.
picture="$work/Forest, noon #2.png"
convert -size 640x400 gradient:'#3aa655-#0e2a14' -fill '#ffffff' -draw 'circle 320,200 320,260' "$picture"
"$tools/vardel_drag_source" --x 1100 --y 650 --width 150 --height 120 "$picture" >"$work/source.log" 2>&1 &
source_pid=$!
trap 'stop_process source_pid; stop_program; stop_openbox; stop_services; rm -rf "$work"' EXIT
wait_for_line "$work/source.log" '^ready$' || fail "the drag source did not come up"
source_window="$(timeout 5 xdotool search --sync --name '^Drag source$' 2>/dev/null | head -n 1 || true)"
[[ -n "$source_window" ]] || fail "the drag source's window was not found"
sleep 0.5
locate_editor
pointer_drag $(( $(xwininfo -id "$source_window" | awk '/Absolute upper-left X/ { print $4 }') + 75 )) \
             $(( $(xwininfo -id "$source_window" | awk '/Absolute upper-left Y/ { print $4 }') + 60 )) \
             $((editor_x + 227)) $((editor_y + 240))
wait_for_line "$work/source.log" '^finished' 10 || fail "the program did not finish the drop"
grep -q '^drop$' "$work/source.log" || fail "the program refused the drop"
sleep 2
shot "$shots/program-ambience-dropped.png" || fail "nothing drawn"
green() { share "$1" '#3aa655'; }
python3 -c "import sys; sys.exit(0 if $(green "$shots/program-ambience-image.png") == 0 and $(green "$shots/program-ambience-dropped.png") > 0.01 and $(orange "$shots/program-ambience-dropped.png") == 0 else 1)" \
    || fail "the dropped picture's preview did not show in the image card"
echo "a typed description loaded \"AI\"; a chosen and a dropped picture show their previews; screenshots in $shots"
