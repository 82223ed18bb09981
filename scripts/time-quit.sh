#!/usr/bin/env bash
# Times quitting: the release program and a bare JUCE window (bench/tools/BareWindowApp.cpp)
# in the same run, five times each, by window close (WM_DELETE_WINDOW, as a window manager's
# close button sends it) and by SIGTERM, from the request to the end of the process. Each run
# of the program has a fresh HOME and VARDEL_STUDIO_ROOT and waits SETTLE seconds (default 5)
# after its window appears; with VARDEL_SIGNED_IN_ROOT (a studio root a sign-in left, with its
# deployment file and the local service's data) each run of the program starts from a copy of it,
# signed in. Runs on a display of its own with openbox.
#   VARDEL_RELEASE_BUILD=<release build> VARDEL_BENCH_BUILD=<build with -DVARDEL_BUILD_BENCH=ON,
#   target BareWindowApp> scripts/time-quit.sh
set -euo pipefail

program="$VARDEL_RELEASE_BUILD/VardelStudio_artefacts/Release/Standalone/Vardel Studio"
peer="$(find "$VARDEL_BENCH_BUILD/bench" -type f -name 'Bare Window' -perm -u+x | head -1)"
runs="${RUNS:-5}"
settle="${SETTLE:-5}"
for tool in xvfb-run openbox xdotool xwininfo python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done
[[ -x "$program" && -x "$peer" ]] || { echo "needs the program ($program) and the bare window ($peer)"; exit 77; }

if [[ -z "${VARDEL_QUIT_DISPLAY:-}" ]]; then
    exec env VARDEL_QUIT_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24" bash "${BASH_SOURCE[0]}" "$@"
fi

work="$(mktemp -d)"
openbox >/dev/null 2>&1 & wm=$!
trap 'kill "$wm" 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

# Sends WM_DELETE_WINDOW to the window given by its id.
close_window() {
    python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
event = XEvent()
event.xclient.type = 33  # ClientMessage
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, event.xclient.window, 0, 0, ctypes.byref(event))
x.XFlush(d)
PY
}

# largest_window PID TITLE: the id of the largest visible window of the process with that title.
largest_window() {
    local id size best="" best_size=0
    for id in $(xdotool search --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null); do
        size="$(xwininfo -id "$id" 2>/dev/null | awk -F: '/Width/ { w = $2 } /Height/ { h = $2 } END { print w * h }')"
        if [[ -n "$size" ]] && (( size > best_size )); then best="$id"; best_size="$size"; fi
    done
    echo "$best"
}

# One quit of "$1" (program), window title "$2", by "$3" (close or term): prints seconds.
time_quit() {
    local home="$work/run$RANDOM$RANDOM" pid window="" start end
    mkdir -p "$home/home"
    local port=""
    if [[ -n "${VARDEL_SIGNED_IN_ROOT:-}" && "$2" == "Vardel Studio" ]]; then
        # The copy's data folder is named inside it once: that name follows the copy.
        cp -a "$VARDEL_SIGNED_IN_ROOT" "$home/root"
        local data="$home/root/data/Vardel/Vardel Studio"
        [[ -f "$data/samplesPath.txt" ]] && printf '%s' "$data" >"$data/samplesPath.txt"
        port="$(sed -n 's|^origin=http://127.0.0.1:||p' "$home/root/config/Vardel/Vardel Studio/deployment.conf" 2>/dev/null || true)"
    fi
    HOME="$home/home" VARDEL_STUDIO_ROOT="$home/root" XDG_CACHE_HOME="$home/cache" \
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$1" >"$home/log" 2>&1 &
    pid=$!
    for _ in $(seq 150); do
        window="$(xdotool search --onlyvisible --pid "$pid" --name "^$2\$" 2>/dev/null | head -1 || true)"
        [[ -n "$window" ]] && break
        sleep 0.2
    done
    [[ -n "$window" ]] || { echo "no window \"$2\"" >&2; kill -9 "$pid"; exit 1; }
    sleep "$settle"
    # The product opens short-lived windows at start: the one to close is its largest one.
    window="$(largest_window "$pid" "$2")"
    start=$(date +%s.%N)
    if [[ "$3" == close ]]; then close_window "$window"; else kill -TERM "$pid"; fi
    local rc=0
    wait "$pid" || rc=$?
    end=$(date +%s.%N)
    # The local service this run started holds its copy's accounts: the next copy starts its own.
    [[ -n "$port" ]] && pkill -f -- "--port $port" 2>/dev/null || true
    [[ $rc -eq 0 ]] || echo "  ($2 ended with $rc)" >&2
    python3 -c "print('%.2f' % ($end - $start))"
}

for how in close term; do
    product=() bare=()
    for _ in $(seq "$runs"); do
        product+=("$(time_quit "$program" "Vardel Studio" "$how")")
        bare+=("$(time_quit "$peer" "Bare Window" "$how")")
    done
    printf '%-6s Vardel Studio: %s s   bare JUCE window: %s s\n' "$how" "${product[*]}" "${bare[*]}"
done
