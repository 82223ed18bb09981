#!/usr/bin/env bash
# Plays the shipped VST3 plug-in in Ardour, as users meet it: Ardour's own scanner lists it, a
# MIDI track takes it as its instrument on a JACK dummy server, jack_midiseq plays note 60 into
# the track with input monitoring on, and after 3 s the track's peak meter must read above
# -40 dBFS on an audio channel. A minimal synthesiser plug-in goes first: when it stays silent
# too, the host set-up is at fault, not the product. Then the plug-in's editor in Ardour's own
# window (a GTK 2 program), on a display of its own with the pages installed: its pages must
# paint (each page window judged by its colours in snapshots/ardour-editor.png), Ardour's
# children must be page programs from the bundle (or Ardour's own helpers), never a copy of
# Ardour, and they must end within 2 s of Ardour being killed. Then a sign-in on that page
# against the local service, after which both of the editor's pages must paint; last, the time
# from the editor's construction until both pages show, signed in, in Ardour and in the program
# (VARDEL_EDITOR_OPEN_RUNS openings each, 3 by default), printed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/page_windows.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/own_display.sh"
tests_dir="$(realpath "$1")"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

release="${VARDEL_RELEASE_BUILD:-}"
product="$release/VardelStudio_artefacts/Release/VST3/Vardel Studio.vst3"
control="$release/tests/support/probesynth/VardelProbeSynth_artefacts/Release/VST3/Vardel Probe Synth.vst3"
ardour_lib=/usr/lib/ardour7
scanner="$ardour_lib/ardour-vst3-scanner"

if [[ -z "$release" || ! -d "$product" || ! -d "$control" ]]; then
    echo "needs the release build with the probe synthesiser (VARDEL_RELEASE_BUILD): skipped"
    exit 77
fi
for program in ardour ardour7-lua jackd jack_midiseq jack_lsp Xvfb openbox import xwininfo xdotool python3; do
    command -v "$program" >/dev/null || { echo "needs $program (Debian's ardour, jackd2, jack-tools, xvfb, openbox, imagemagick, x11-utils, xdotool, python3): skipped"; exit 77; }
done
[[ -f "$repo/pages/dist/index.html" ]] || { echo "needs the pages built (scripts/build-pages.sh): skipped"; exit 77; }
[[ -x "$scanner" ]] || { echo "needs $scanner: skipped"; exit 77; }

work="$(mktemp -d)"
pids=()
# Clients before their server, each given time to leave: a server killed under its clients
# leaves its entry in JACK's shared registry, which holds only a few.
cleanup() {
    for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do
        local pid="${pids[$i]}"
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Everything Ardour, JACK and the plug-ins write goes under the work folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export VARDEL_STUDIO_ROOT="$work/root"
# One server name for every run, so that JACK's registry never fills with names of past runs.
export JACK_DEFAULT_SERVER="vardel-ardour-check"
mkdir -p "$HOME/.vst3"

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { echo "the JACK dummy server did not start"; cat "$work/jackd.log"; exit 1; }

jack_midiseq seq 48000 0 60 40000 >"$work/midiseq.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    jack_lsp 2>/dev/null | grep -qx "seq:out" && break
    sleep 0.1
done

# install_plugin BUNDLE NAME: a copy of the bundle in ~/.vst3, listed by Ardour's scanner.
install_plugin() {
    local bundle="$1" name="$2"
    local copy="$HOME/.vst3/$(basename "$bundle")"
    rm -rf "$copy"
    cp -r "$bundle" "$copy"
    # Ardour takes no cache older than the module, to the second: the copy is dated back.
    find "$copy" -exec touch -d '-1 minute' {} +
    (cd "$ardour_lib" && LD_LIBRARY_PATH="$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$scanner" -q "$copy") \
        >"$work/scan.log" 2>&1 || { echo "Ardour's scanner refused $name" >&2; cat "$work/scan.log" >&2; return 1; }
}

# peak_of BUNDLE NAME: the highest audio meter reading of the track playing that plug-in; what
# went wrong goes to standard error (standard output is the reading).
peak_of() {
    local bundle="$1" name="$2"
    install_plugin "$bundle" "$name" || return 1

    local session="$work/session-$RANDOM"
    timeout 90 ardour7-lua "$(dirname "${BASH_SOURCE[0]}")/ardour.lua" "$name" "$session" "seq:out" \
        >"$work/lua.log" 2>&1 || { echo "ardour7-lua failed with $name (exit $?)" >&2; cat "$work/lua.log" >&2; return 1; }

    local meters
    meters="$(sed -n 's/^meter audio //p' "$work/lua.log")"
    if [[ -z "$meters" ]]; then
        echo "the track of $name has no audio meter" >&2; cat "$work/lua.log" >&2; return 1
    fi
    echo "$meters" | sort -g | tail -1
}

# above LEVEL: true when the meter reading (a number, or "-inf") is above -40 dBFS.
above() { [[ "$1" != *inf* ]] && awk -v level="$1" 'BEGIN { exit !(level + 0 > -40) }'; }

# Ardour's JACK client now and then fails to start on the dummy server (a socket time-out or a
# crash before the session opens): a failed run is tried once more before it counts.
peak_with_retry() { peak_of "$@" || { echo "retrying $2 once" >&2; peak_of "$@"; }; }

control_peak="$(peak_with_retry "$control" "Vardel Probe Synth")" || exit 1
echo "Vardel Probe Synth: $control_peak dBFS"
above "$control_peak" || { echo "the minimal synthesiser stays silent: the host set-up plays nothing"; exit 1; }

product_peak="$(peak_with_retry "$product" "Vardel Studio")" || exit 1
echo "Vardel Studio: $product_peak dBFS"
above "$product_peak" || { echo "the product stays below -40 dBFS in Ardour"; exit 1; }

# The editor in Ardour's window. ardour7-lua saves a session whose track has the plug-in, and the
# session's window states mark the plug-in's window (Ardour names it "P-<track>-<plug-in>") as
# open, so that Ardour opens it with the session; the engine state in Ardour's configuration
# connects to the running JACK server without asking.
VARDEL_STUDIO_ROOT="$work/root" "$repo/scripts/install-pages.sh" "$repo/pages/dist" >/dev/null
install_plugin "$product" "Vardel Studio" || exit 1
session="$work/session-editor"
timeout 90 ardour7-lua "$(dirname "${BASH_SOURCE[0]}")/ardour.lua" "Vardel Studio" "$session" save >"$work/lua.log" 2>&1 \
    || { echo "ardour7-lua could not save a session with Vardel Studio"; cat "$work/lua.log"; exit 1; }
track_id="$(sed -n 's/^track //p' "$work/lua.log")"
plugin_id="$(sed -n 's/^plugin //p' "$work/lua.log")"
[[ -n "$track_id" && -n "$plugin_id" ]] || { echo "the saved session names no track or plug-in"; cat "$work/lua.log"; exit 1; }
sed -i "s|</Session>|  <Extra>\\n    <UI>\\n      <Window name=\"P-$track_id-$plugin_id\" visible=\"1\" x-off=\"40\" y-off=\"40\" x-size=\"1144\" y-size=\"700\"/>\\n    </UI>\\n  </Extra>\\n</Session>|" \
    "$session/probe.ardour"

mkdir -p "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7"   # Ardour has been here before: no first-run assistant
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'CONFIG'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="48000" buffer-size="512" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
CONFIG

start_xvfb 1600x900 || { echo "FAIL: no virtual display started"; exit 1; }
display="$xvfb_display"
pids+=($xvfb_pid)
DISPLAY="$display" openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The local service the run command deploys, at a port of this check's own; the plug-in starts
# it from the deployment file. Settings without the welcome walkthrough, which would cover the
# pages being timed.
service="$release/service/Vardel Studio Service"
content="$release/service/content"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
config="$VARDEL_STUDIO_ROOT/config/Vardel/Vardel Studio"
mkdir -p "$config" "$VARDEL_STUDIO_ROOT/data/Vardel/Vardel Studio"
( umask 077; printf 'origin=http://127.0.0.1:%s\nprogram=%s\ncontent=%s\n' "$port" "$service" "$content" >"$config/deployment.conf" )
printf '{"settings_version": "2", "settings": {"show_welcome_screen": false}}\n' >"$VARDEL_STUDIO_ROOT/data/Vardel/Vardel Studio/settings.json"
# The factory presets, as the run command installs them, when the build made them.
factory="${VARDEL_FACTORY_CONTENT:-$tests_dir/../factory/content}"
[[ -f "$factory/manifest.json" ]] && "$repo/scripts/install-factory-content.sh" "$factory" >/dev/null
stop_service() { pkill -f -- "--content $content --port $port" 2>/dev/null || true; }
trap 'stop_service; cleanup' EXIT
export VS_LOGIN_TRACE=1 VS_LOGIN_TRACE_FILE="$work/trace.jsonl"

# start_ardour: Ardour on the session, which opens the plug-in's window; sets ardour_pid.
start_ardour() {
    DISPLAY="$display" ardour -n -a "$session/probe.ardour" >"$work/ardour.log" 2>&1 &
    ardour_pid=$!
    pids+=($ardour_pid)
    disown "$ardour_pid"   # its death by SIGKILL is no news
}

# kill_host PID: SIGKILL, then true once the host and its page processes have ended (2 s).
kill_host() {
    local host="$1" children
    children=($(page_processes "$host"))
    kill -KILL "$host" 2>/dev/null || true
    wait_until_ended 2 "$host" "${children[@]}"
}

start_ardour
picture="$tests_dir/snapshots/ardour-editor.png"
mkdir -p "$(dirname "$picture")"
failures=0
if ! wait_for_painted_pages "$display" "$picture" 150; then
    echo "FAIL: the editor's pages did not paint in Ardour's window (picture: $picture)"; failures=$((failures + 1))
fi
page="$HOME/.vst3/Vardel Studio.vst3/Contents/x86_64-linux/$page_program_name"
check_children "$ardour_pid" "$page" "$ardour_lib/ardour-vst3-scanner" "$ardour_lib/ardour-exec-wrapper" || failures=$((failures + 1))
[[ $failures -eq 0 ]] || { tail -40 "$work/ardour.log"; exit 1; }

# The sign-in page: a click in the e-mail field (the form is centred, the field's left edge 180 px
# left of the middle and 71 px above it), then the page's own focus order by keyboard:
# password, "Sign in". Under openbox a click in Ardour's window also focuses that window, which
# takes the focus from the page now and then: the field is clicked until its focus ring (blue)
# shows. The first sign-in makes the account on the fresh service; then both of the editor's
# pages must paint.
read -r _ geometry < <(shown_page_windows "$display" | head -1)
IFS='x+' read -r W H X Y <<<"$geometry"
field_x=$((X + W / 2 - 180)) field_y=$((Y + H / 2 - 71))
focused=""
for _ in 1 2 3 4; do
    DISPLAY="$display" xdotool mousemove $((field_x + 40)) "$field_y" click 1
    sleep 0.6
    DISPLAY="$display" import -window root "$work/field.png"
    ring="$(convert "$work/field.png" -crop "3x1+$((field_x - 1))+$field_y" +repage -format '%[fx:maxima.b - maxima.r > 0.3 ? 1 : 0]' info:)"
    [[ "$ring" == 1 ]] && { focused=yes; break; }
done
[[ -n "$focused" ]] || { cp "$work/field.png" "$tests_dir/snapshots/ardour-editor-unfocused.png"; echo "FAIL: the e-mail field never took the focus"; exit 1; }
DISPLAY="$display" xdotool type --delay 60 "dana@example.com"
DISPLAY="$display" xdotool key --delay 200 Tab
DISPLAY="$display" xdotool type --delay 60 "a long local password"
sleep 0.3
DISPLAY="$display" xdotool key Return
service_log="$VARDEL_STUDIO_ROOT/data/Vardel/Vardel Studio/Service/service.log"
signed_in="$tests_dir/snapshots/ardour-editor-signed-in.png"
if ! wait_for_painted_pages "$display" "$signed_in" 90 2; then
    echo "FAIL: after signing in, the editor's two pages did not paint in Ardour's window (picture: $signed_in)"
    cat "$service_log" 2>/dev/null | tail -20
    tail -40 "$work/ardour.log"; exit 1
fi
grep -q "POST /api/v1/token/ 200" "$service_log" \
    || { echo "FAIL: no sign-in of the plug-in reached the local service"; exit 1; }
echo "signed in to the local service on port $port from Ardour's window: both pages painted ($signed_in)"

pages=($(page_processes "$ardour_pid"))
if kill_host "$ardour_pid"; then
    echo "the ${#pages[@]} page processes ended within 2 s of Ardour's death"
else
    echo "FAIL: page processes outlived Ardour"; exit 1
fi

# Opening the editor, signed in: from the editor's construction until both pages have reported
# ready and show (the trace's "editor_open" lines), in Ardour's window and in the program, one
# opening a start. Printed, not judged: the benchmark's figure.
runs="${VARDEL_EDITOR_OPEN_RUNS:-3}"
opened() { grep -c '"method": *"editor_open"' "$VS_LOGIN_TRACE_FILE" 2>/dev/null || true; }
last_open_ms() { grep '"method": *"editor_open"' "$VS_LOGIN_TRACE_FILE" | tail -1 | python3 -c 'import json, sys; print(round(json.loads(sys.stdin.read())["total_ms"]))'; }
# time_openings NAME COMMAND...: starts the host RUNS times, each until its editor's pages show.
time_openings() {
    local name="$1" times=() before host
    shift
    for (( run = 0; run < runs; run++ )); do
        before="$(opened)"
        "$@"
        host="$ardour_pid"
        for _ in $(seq 1200); do
            [[ "$(opened)" -gt "$before" ]] && break
            sleep 0.1
        done
        [[ "$(opened)" -gt "$before" ]] || { echo "FAIL: $name's editor never showed both pages"; tail -20 "$work/ardour.log"; return 1; }
        times+=("$(last_open_ms)")
        kill_host "$host" || { echo "FAIL: $name's page processes outlived it"; return 1; }
    done
    echo "editor open to both pages shown, $name: ${times[*]} ms (median $(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p") ms)"
}
start_program() {
    DISPLAY="$display" "$release/VardelStudio_artefacts/Release/Standalone/Vardel Studio" >"$work/ardour.log" 2>&1 &
    ardour_pid=$!
    pids+=($ardour_pid)
    disown "$ardour_pid"
}
time_openings "Ardour" start_ardour || exit 1
time_openings "the program" start_program || exit 1
echo "Vardel Studio's editor painted its pages in Ardour's window, from page programs, and signed in there"
