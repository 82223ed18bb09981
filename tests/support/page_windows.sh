# Sourced by the checks that show the editor in a real host or the program: which processes run
# its pages, and whether the pages painted. Needs xwininfo (x11-utils) and ImageMagick.

page_program_name="Vardel Studio Pages"

# process_alive PID: true while the process runs (a zombie has ended).
process_alive() {
    local state
    state="$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" || return 1
    [[ -n "$state" && "$state" != Z ]]
}

# page_processes PID: the children of PID whose program is a page program, one pid a line.
page_processes() {
    local child
    for child in $(ps -o pid= --ppid "$1"); do
        [[ "$(basename "$(readlink "/proc/$child/exe" 2>/dev/null)")" == "$page_program_name" ]] && echo "$child"
    done
    return 0
}

# check_children PID PAGE_PROGRAM [OTHER PROGRAM...]: every child of PID runs the page program
# given (or one of the others), none runs the host's own program (a fork of the host), and at
# least one runs the page program. Prints each child's program.
check_children() {
    local host="$1" page="$2"
    shift 2
    local own child exe failures=0 pages=0
    own="$(readlink "/proc/$host/exe")"
    for child in $(ps -o pid= --ppid "$host"); do
        exe="$(readlink "/proc/$child/exe" 2>/dev/null)" || continue
        echo "child $child: $exe"
        if [[ "$exe" == "$page" ]]; then
            pages=$((pages + 1))
        elif [[ "$exe" == "$own" ]]; then
            echo "FAIL: child $child is a copy of the host ($own)"; failures=$((failures + 1))
        elif ! printf '%s\n' "$@" | grep -qxF "$exe"; then
            echo "FAIL: child $child runs $exe"; failures=$((failures + 1))
        fi
    done
    [[ $pages -gt 0 ]] || { echo "FAIL: no child runs $page"; failures=$((failures + 1)); }
    [[ $failures -eq 0 ]]
}

# shown_page_windows DISPLAY: the page windows shown on the display (viewable, at least 200 x 30:
# the page programs' own hidden windows are 10 x 10, their inner ones 46 x 46), one "ID GEOMETRY"
# a line (geometry as WxH+X+Y, on the root window).
shown_page_windows() {
    local display="$1" id geometry
    for id in $(DISPLAY="$display" xwininfo -root -tree | grep -F "\"$page_program_name\": (" | awk '{ print $1 }'); do
        geometry="$(DISPLAY="$display" xwininfo -id "$id" | awk '
            /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
            /Width:/ { w = $2 } /Height:/ { h = $2 } /Map State:/ { viewable = ($3 == "IsViewable") }
            END { if (viewable && w >= 200 && h >= 30) printf "%dx%d+%d+%d", w, h, x, y }')"
        [[ -n "$geometry" ]] && echo "$id $geometry"
    done
    return 0
}

# judge_pages DISPLAY PICTURE MIN_COLOURS [MIN_WINDOWS]: the shown page windows cut out of the
# screenshot PICTURE of the display's root window; true when there are at least MIN_WINDOWS (1)
# and each holds at least MIN_COLOURS distinct colours (a page that never painted is one).
judge_pages() {
    local display="$1" picture="$2" least="$3" windows="${4:-1}"
    local id geometry colours found=0 failures=0
    while read -r id geometry; do
        [[ -n "$geometry" ]] || continue
        found=$((found + 1))
        colours="$(convert "$picture" -crop "$geometry" +repage -format '%k' info:)"
        echo "page window $id at $geometry: $colours colours"
        [[ "$colours" -ge "$least" ]] || failures=$((failures + 1))
    done < <(shown_page_windows "$display")
    [[ $found -ge $windows && $found -gt 0 && $failures -eq 0 ]]
}

# wait_for_painted_pages DISPLAY PICTURE SECONDS [MIN_WINDOWS]: takes screenshots of the display
# into PICTURE until judge_pages passes (at least 16 colours a page, at least MIN_WINDOWS pages),
# for up to SECONDS; prints the last judgement.
wait_for_painted_pages() {
    local display="$1" picture="$2" seconds="$3" windows="${4:-1}" verdict=""
    local deadline=$((SECONDS + seconds))
    while :; do
        if DISPLAY="$display" import -window root "$picture" 2>/dev/null && verdict="$(judge_pages "$display" "$picture" 16 "$windows")"; then
            echo "$verdict"
            return 0
        fi
        [[ $SECONDS -lt $deadline ]] || break
        sleep 1
    done
    echo "${verdict:-no page window shown}"
    return 1
}

# wait_until_ended SECONDS PID...: true once none of the processes runs, within SECONDS
# (fractions allowed).
wait_until_ended() {
    local seconds="$1" pid alive
    shift
    local tries
    tries="$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 20 }')"
    for (( ; tries > 0; tries-- )); do
        alive=""
        for pid in "$@"; do process_alive "$pid" && alive=yes; done
        [[ -z "$alive" ]] && return 0
        sleep 0.05
    done
    return 1
}
