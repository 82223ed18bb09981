# Sourced by the checks that drive the shipped program through its burger menu on a display of
# their own with openbox: starts the program and clicks and keys relative to its editor.

source "$(dirname "${BASH_SOURCE[0]}")/../support/own_display.sh"

# enter_program_display <script> <arguments>: skips (77) without the tools or the program, runs
# the script (the one that sourced this file) again on a display of its own, then sets $tools,
# $work, $shots, the clean-up and fail, and starts the fake web service.
enter_program_display() {
    shift
    tools="${1:?usage: $(basename "$0") <folder of the test programs>}"
    tools="$(cd "$tools" && pwd)"
    needs xvfb-run xdotool xwininfo openbox import convert
    if ! find_program; then
        echo "needs the built program (Standalone/Vardel Studio): skipped"
        exit 77
    fi
    on_own_display 1280x800 "$@"

    work="$(mktemp -d)"
    shots="${VARDEL_SNAPSHOT_DIR:-$tools/snapshots}"
    mkdir -p "$shots"
    trap 'stop_program; stop_openbox; stop_services; rm -rf "$work"' EXIT
    start_services
}

# The web service is the fake one, as its own process, with one account: the program signs in
# there at the first start in a data root, since it asks for a sign-in before anything else.
# A script that sets $fake_presets (a file) before enter_program_display has the fake serve it as
# the preset browser's catalogue.
services_pid=""
fake_presets="${fake_presets:-}"
start_services() {
    [[ -x "$tools/vardel_fake_services" ]] || fail "needs the fake web service (vardel_fake_services)"
    local extra=()
    [[ -n "$fake_presets" ]] && extra+=(--presets "$fake_presets")
    "$tools/vardel_fake_services" --origin-file "$work/origin" --log "$work/requests.log" --mailbox "$work/mailbox" \
        --email ann@example.com --password "correct horse" --work "$work/fake" "${extra[@]}" >/dev/null 2>&1 &
    services_pid=$!
    for _ in $(seq 100); do [[ -s "$work/origin" ]] && break; sleep 0.1; done
    [[ -s "$work/origin" ]] || fail "the fake web service did not start"
    local origin name
    origin="$(cat "$work/origin")"
    for name in SERVICE WEB_SERVICE MEDIA UPDATE_FILES SITE ANALYTICS_RELAY ANALYTICS_COLLECTOR IP_ECHO IP_ECHO_FALLBACK; do
        export "VARDEL_${name}_ORIGIN=$origin"
    done
}

stop_services() { stop_process services_pid; }

# sign_in: types the account into the sign-in page, which the page centres in the editor, and
# waits for the service to accept it.
accepted_sign_ins() {
    local count
    count="$(grep -c "POST /api/v1/token/ 200" "$work/requests.log" 2>/dev/null)" || true
    echo "${count:-0}"
}

sign_in() {
    local before width height
    before="$(accepted_sign_ins)"
    width="$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')"
    height="$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')"
    xdotool mousemove --sync $((editor_x + width / 2)) $((editor_y + height / 2 - 97)) click 1
    xdotool type --delay 40 "ann@example.com"
    xdotool mousemove --sync $((editor_x + width / 2)) $((editor_y + height / 2 - 29)) click 1
    xdotool type --delay 40 "correct horse"
    xdotool key Return
    for _ in $(seq 60); do
        (( $(accepted_sign_ins) > before )) && { sleep 4; return 0; }
        sleep 0.5
    done
    return 1
}

# fail <message>: the message, then each log a script names in $fail_logs ("title:file"), the
# service's requests but the sign-in's and the end of the program's log.
fail_logs=()
fail() {
    echo "$1"
    local entry
    for entry in "${fail_logs[@]}"; do
        echo "--- ${entry%%:*}:"; cat "${entry#*:}" 2>/dev/null || true
    done
    echo "--- requests:"; grep -v token "$work/requests.log" 2>/dev/null || true
    echo "--- program:"; tail -n 40 "$work/program.log" 2>/dev/null || true
    exit 1
}

find_program() {
    local candidates=()
    [[ -n "${VARDEL_RELEASE_BUILD:-}" ]] && candidates+=("$VARDEL_RELEASE_BUILD/VardelStudio_artefacts/Release/Standalone/Vardel Studio")
    candidates+=("$tools/../VardelStudio_artefacts/Debug/Standalone/Vardel Studio"
                 "$tools/../VardelStudio_artefacts/Release/Standalone/Vardel Studio")
    for candidate in "${candidates[@]}"; do
        if [[ -x "$candidate" ]]; then
            program="$candidate"
            return 0
        fi
    done
    return 1
}

program_pid=""
openbox_pid=""
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
pages_installer="$repo_root/scripts/install-pages.sh"
pages_dist="$repo_root/pages/dist"

stop_program() { stop_process program_pid; }

stop_openbox() { stop_process openbox_pid; }

# launch_program <theme>: starts the program in the data root of that theme (made with that theme
# and no welcome walkthrough the first time, kept as the program left it after that) and waits
# for its window; sets $root, $window and the editor's place.
launch_program() {
    root="$work/root-$1"
    local data="$root/data/Vardel/Vardel Studio"
    mkdir -p "$data" "$work/home"
    if [[ ! -f "$data/settings.json" ]]; then
        printf '{"settings_version": "2", "settings": {"theme": "%s", "show_welcome_screen": false}}\n' "$1" >"$data/settings.json"
    fi

    if [[ -z "$openbox_pid" ]]; then
        openbox >"$work/openbox.log" 2>&1 &
        openbox_pid=$!
        sleep 1
    fi

    VARDEL_STUDIO_ROOT="$root" "$pages_installer" "$pages_dist" >/dev/null || fail "the pages are not built: run scripts/build-pages.sh"
    HOME="$work/home" VARDEL_STUDIO_ROOT="$root" XDG_CACHE_HOME="$work/cache" \
        "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!

    window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --pid "$program_pid" --name '^Vardel Studio' 2>/dev/null | head -n 1 || true)"
        [[ -n "$window" ]] && break
        sleep 0.2
    done
    [[ -n "$window" ]] || return 1

    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 6   # the pages' helper processes and the first layout
    locate_editor
}

# start_program <theme>: launch_program, then the sign-in the program asks for.
start_program() {
    launch_program "$1" || return 1
    sign_in || fail "the sign-in did not reach the service"
}

# locate_editor: where the editor lies on the screen now (the window manager may move the window
# after it first shows).
locate_editor() {
    editor_x="$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print $4 }')"
    editor_y="$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ { print $4 }')"
}

click_editor() {
    locate_editor
    # The pointer rests before the press: the editor reacts to its arrival (hover help) first.
    xdotool mousemove --sync $((editor_x + $1)) $((editor_y + $2))
    sleep 0.3
    xdotool click 1
    sleep "${3:-1}"
}

# open_burger_menu: clicks the menu button and waits up to 6 s for the area below it to change
# and stay changed (the program may be busy making its pages when the click comes); tries three
# times.
open_burger_menu() {
    local closed="$work/menu-closed.png" open="$work/menu-open.png" area before
    locate_editor
    area="$(editor_area 191 300 20 45)"
    import -window root "$closed"
    before="$(convert "$closed" -crop "$area" -format '%#' info:)"
    for _ in 1 2 3; do
        click_editor 37 25 0.2
        for _ in $(seq 20); do
            sleep 0.3
            import -window root "$open"
            if [[ "$(convert "$open" -crop "$area" -format '%#' info:)" != "$before" ]]; then
                # Still open a moment later: a menu that something closed again is clicked anew.
                sleep 0.8
                import -window root "$open"
                [[ "$(convert "$open" -crop "$area" -format '%#' info:)" != "$before" ]] && return 0
                break
            fi
        done
    done
    return 1
}

# Where the open menu's rows lie in the editor (36 pixels a row, 3 a separator): the centre
# heights of "Settings" and "Start Walkthrough", after Save, Load Factory, Load User, Export and
# a separator.
settings_item_y=200
walkthrough_item_y=236

# click_until_changed <x> <y> <width> <height> <area x> <area y>: clicks, then waits up to 5 s
# for that area of the editor to change (a sanitized build repaints slowly); clicks again, three
# times in all (a click that comes while the program is busy can be lost), then fails.
click_until_changed() {
    local area before
    locate_editor
    area="$(editor_area "$3" "$4" "$5" "$6")"
    import -window root "$work/before.png"
    before="$(convert "$work/before.png" -crop "$area" -format '%#' info:)"
    for _ in 1 2 3; do
        click_editor "$1" "$2" 0.2
        for _ in $(seq 20); do
            import -window root "$work/after.png"
            if [[ "$(convert "$work/after.png" -crop "$area" -format '%#' info:)" != "$before" ]]; then
                sleep 1
                return 0
            fi
            sleep 0.25
        done
    done
    return 1
}

# perform_mode_shown <file>: the perform button's icon is lit, the edit button's is not.
perform_mode_shown() {
    local perform edit
    locate_editor
    perform="$(convert "$1" -crop "$(editor_area 30 30 775 10)" -format '%[fx:mean]' info:)"
    edit="$(convert "$1" -crop "$(editor_area 30 30 824 10)" -format '%[fx:mean]' info:)"
    python3 -c "import sys; sys.exit(0 if $perform > $edit else 1)"
}

# editor_area <width> <height> <x> <y>: a crop geometry of that area of the editor.
editor_area() { echo "$1x$2+$((editor_x + $3))+$((editor_y + $4))"; }

# shot <file>: the whole screen; fails when it is plain (nothing drawn).
shot() {
    import -window root "$1"
    local deviation
    deviation="$(convert "$1" -crop "$(editor_area 1144 662 0 0)" -format '%[fx:standard_deviation]' info:)"
    python3 -c "import sys; sys.exit(0 if float('$deviation') > 0.02 else 1)"
}
