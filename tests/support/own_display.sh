# Sourced by the scripted checks that drive real windows on a virtual display of their own:
#
#   source "$(dirname "$0")/../support/own_display.sh"
#   needs xvfb-run xdotool "$tools/vardel_some_tool"   # skips (exit 77) unless all are there
#   on_own_display 1280x800 "$@"                        # runs the script again under xvfb-run
#
# and, once on that display, wait_for_line. Sanitized tools run without leak checks.

# needs NAME...: a name with a slash is an executable file, any other a program on PATH.
needs() {
    local missing=()
    for needed in "$@"; do
        if [[ "$needed" == */* ]]; then
            [[ -x "$needed" ]] || missing+=("$needed")
        elif ! command -v "$needed" >/dev/null; then
            missing+=("$needed")
        fi
    done
    if (( ${#missing[@]} > 0 )); then
        echo "needs ${missing[*]}: skipped"
        exit 77
    fi
}

# on_own_display WIDTHxHEIGHT ARGUMENTS...: the sourcing script again, with these arguments, on
# a display of that size that ends with it; returns at once when already there.
on_own_display() {
    local size="$1"
    shift
    if [[ -z "${VARDEL_OWN_DISPLAY:-}" ]]; then
        exec xvfb-run -a -s "-screen 0 ${size}x24" env VARDEL_OWN_DISPLAY=1 bash "$0" "$@"
    fi
}

# start_xvfb WIDTHxHEIGHT: an Xvfb on a free display number from 200 up; sets xvfb_display and
# xvfb_pid once the server accepts clients (false when none started within 30 s). Never display
# 0: a program with no DISPLAY (a suite run with a bare environment) falls back to :0, and would
# lose its connection when this server ends. A number another check takes at the same moment
# makes the server fail at once, and the next number is tried.
start_xvfb() {
    local number_file number
    number_file="$(mktemp)"
    for number in $(seq 200 299); do
        [[ -e "/tmp/.X${number}-lock" || -e "/tmp/.X11-unix/X${number}" ]] && continue
        : >"$number_file"
        Xvfb ":$number" -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 300); do
            if grep -q '^[0-9][0-9]*$' "$number_file"; then
                xvfb_display=":$number"
                rm -f "$number_file"
                return 0
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$xvfb_pid" 2>/dev/null; then
            kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null
            break
        fi
        wait "$xvfb_pid" 2>/dev/null
    done
    rm -f "$number_file"
    return 1
}

# wait_for_line FILE PATTERN [SECONDS]: true once a line of the file matches the grep pattern,
# false after the seconds (20 by default).
wait_for_line() {
    local tries=$(( ${3:-20} * 10 ))
    for _ in $(seq "$tries"); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

# stop_process VARIABLE [SIGNAL]: ends the process whose pid the variable holds (TERM by
# default), waits for it and empties the variable; nothing when it is empty.
stop_process() {
    local -n pid_of="$1"
    if [[ -n "$pid_of" ]]; then
        kill "-${2:-TERM}" "$pid_of" 2>/dev/null || true
        wait "$pid_of" 2>/dev/null || true
        pid_of=""
    fi
}

# wait_until_drawn WINDOW [SECONDS]: true once the window shows more than one colour and two
# pictures of it half a second apart differ in under 0.5 % of their pixels (a page that finished
# drawing; a spinner or a meter may still move), false after the seconds (60 by default).
wait_until_drawn() {
    local tries=$(( ${2:-60} * 2 )) folder changed pixels
    folder="$(mktemp -d)"
    import -window "$1" "$folder/previous.ppm" 2>/dev/null || true
    for _ in $(seq "$tries"); do
        sleep 0.5
        import -window "$1" "$folder/current.ppm" 2>/dev/null || continue
        if [[ -f "$folder/previous.ppm" ]] \
            && (( $(convert "$folder/current.ppm" -format %k info: 2>/dev/null || echo 0) > 1 )); then
            changed="$(compare -metric AE "$folder/previous.ppm" "$folder/current.ppm" null: 2>&1 >/dev/null || true)"
            pixels="$(identify -format '%[fx:w*h]' "$folder/current.ppm" 2>/dev/null || echo 0)"
            if [[ "$changed" =~ ^[0-9]+$ ]] && (( changed * 200 < pixels )); then
                rm -rf "$folder"
                return 0
            fi
        fi
        mv "$folder/current.ppm" "$folder/previous.ppm"
    done
    rm -rf "$folder"
    return 1
}
