#!/usr/bin/env bash
# The sign-in window of the real program on a virtual display with a window manager, against
# the fake web service as a process (vardel_fake_services), each step in a fresh data root:
# a password sign-in typed into the page, then the Content Library tab before and after
# installing a package from the fake; the browser sign-in (the page's button runs an xdg-open
# script first in PATH, which follows the authorise address and launches the program with the
# vardel-studio://auth link; the fake checks the verifier against the challenge, S256); a
# redirect with a forged state, which must reach no code exchange; and the e-mailed link, which
# a second launch brings. The sign-in page is driven by keyboard, in its own focus order, so
# that its layout (fonts, scale) does not matter. Screenshots of each step go to the snapshot
# folder. Exits 77 (skipped) without xvfb-run, openbox, xdotool or import.
#
#   signin.test.sh <folder of the test programs> [program]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:?usage: signin.test.sh <folder of the test programs> [program]}" && pwd)"
# The shipped program of scripts/test.sh's release build, else the one beside the test programs.
if [[ -n "${2:-}" ]]; then
    program="$2"
elif [[ -n "${VARDEL_RELEASE_BUILD:-}" ]]; then
    program="$VARDEL_RELEASE_BUILD/VardelStudio_artefacts/Release/Standalone/Vardel Studio"
else
    program="$(cd "$build/.." && pwd)/VardelStudio_artefacts/Debug/Standalone/Vardel Studio"
fi

for tool in xvfb-run openbox xdotool import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped" >&2; exit 77; }
done
[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }
[[ -f "$repo/pages/dist/index.html" ]] || { echo "the pages are not built: run scripts/build-pages.sh" >&2; exit 1; }

if [[ -z "${VARDEL_SIGNIN_DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" env VARDEL_SIGNIN_DISPLAY=1 bash "${BASH_SOURCE[0]}" "$@"
fi

source "$here/../../support/own_display.sh"

work="$(mktemp -d)"
shots="${VARDEL_SNAPSHOT_DIR:-$build/snapshots}"
mkdir -p "$shots"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home"
mkdir -p "$HOME"

openbox >/dev/null 2>&1 & pids+=($!)
"$build/vardel_fake_services" --origin-file "$work/origin" --log "$work/requests.log" --mailbox "$work/mailbox" \
    --email ann@example.com --password "correct horse" --work "$work/fake" >/dev/null & pids+=($!)
for _ in $(seq 100); do [[ -s "$work/origin" ]] && break; sleep 0.1; done
origin="$(cat "$work/origin")"
for name in WEB_SERVICE MEDIA UPDATE_FILES SITE ANALYTICS_RELAY ANALYTICS_COLLECTOR IP_ECHO IP_ECHO_FALLBACK; do
    export "VARDEL_${name}_ORIGIN=$origin"
done

# The browser sign-in's "browser": a script that follows the authorise address and hands the
# redirect to the program, as the desktop would.
mkdir -p "$work/bin"
cat > "$work/bin/xdg-open" <<SCRIPT
#!/usr/bin/env bash
link="\$(curl -s -o /dev/null -w '%{redirect_url}' "\$1")"
[[ -n "\$link" ]] && "$program" "\$link" &
SCRIPT
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

shot() { import -window root "$shots/$1.png"; echo "screenshot $shots/$1.png"; }

# The program's window as it is now (the sign-in page's own window goes with the sign-in).
top_window() { xdotool search --onlyvisible --name "^Vardel Studio$" 2>/dev/null | head -1 || true; }

# Sets X, Y, WIDTH, HEIGHT to the window's place: xwininfo's absolute corner, as xdotool counts
# the window manager's frame twice.
locate_window() {
    eval "$(xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ { print "X=" $2 } /Absolute upper-left Y/ { print "Y=" $2 }
                                             /Width/ { print "WIDTH=" $2 } /Height/ { print "HEIGHT=" $2 }' | tr -d ' ')"
}

# Starts the program in a fresh data root and waits for its window; sets X, Y, WIDTH, HEIGHT.
program_pid=""
start_program() {
    export VARDEL_STUDIO_ROOT="$work/$1"
    # The welcome walkthrough, which follows the first sign-in, was seen: its steps would cover the
    # library button.
    local data="$VARDEL_STUDIO_ROOT/data/Vardel/Vardel Studio"
    mkdir -p "$data"
    [[ -f "$data/settings.json" ]] || printf '{"settings_version": "2", "settings": {"show_welcome_screen": false}}\n' >"$data/settings.json"
    "$repo/scripts/install-pages.sh" "$repo/pages/dist" >/dev/null
    if [[ -f "$build/../factory/content/manifest.json" ]]; then
        "$repo/scripts/install-factory-content.sh" "$build/../factory/content" >/dev/null
    fi
    "$program" >"$work/$1.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    local window=""
    for _ in $(seq 120); do
        window="$(top_window)"
        [[ -n "$window" ]] && break
        sleep 0.5
    done
    [[ -n "$window" ]] || { echo "the program showed no window"; tail -20 "$work/$1.log"; exit 1; }
    wait_until_drawn "$window" 90 || { echo "the sign-in page never finished drawing"; shot "signin-$1-undrawn"; exit 1; }
    locate_window "$window"
}

# Gives the sign-in page the keyboard with a click on its background above the card, so that
# the first Tab reaches the e-mail field; then each Tab moves to the next field or enabled
# button in the page's order: e-mail, password, "Sign in", "E-mail me a sign-in link", "Sign in
# with the browser".
focus_page() {
    xdotool mousemove $((X + 12)) $((Y + 12)) click 1
    sleep 0.3
}
tab() { xdotool key --delay 150 Tab; }

stop_program() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
}

# Waits for a line of the fake's request log.
await_request() {
    for _ in $(seq 60); do grep -q "$1" "$work/requests.log" 2>/dev/null && return 0; sleep 0.5; done
    return 1
}

#==============================================================================
start_program password
shot signin-login-window

# The password sign-in, typed into the page's two fields.
focus_page
tab
xdotool type --delay 40 "ann@example.com"
tab
xdotool type --delay 40 "correct horse"
import -window "$(top_window)" "$work/typed.ppm" 2>/dev/null || true
xdotool key Return
await_request "POST /api/v1/token/ 200" || { echo "no password sign-in reached the service"; cat "$work/requests.log" || true; shot signin-failed; exit 1; }
# The editor replaces the sign-in page after the token, later on a loaded machine: nothing is
# clicked before it shows (a window of another size counts as replaced).
editor_shown=false
for _ in $(seq 120); do
    sleep 0.5
    import -window "$(top_window)" "$work/after-sign-in.ppm" 2>/dev/null || continue
    changed="$(compare -metric AE "$work/typed.ppm" "$work/after-sign-in.ppm" null: 2>&1 >/dev/null || true)"
    if ! [[ "$changed" =~ ^[0-9]+$ ]] || (( changed > 20000 )); then editor_shown=true; break; fi
done
$editor_shown || { echo "the editor never replaced the sign-in page"; shot signin-failed; exit 1; }
wait_until_drawn "$(top_window)" 60 || true
shot signin-signed-in

# The Content Library button of the top bar, on the signed-in window as it is now. On a loaded
# machine the first click can come before the editor takes clicks: it is clicked again until
# the window's picture changes to the library.
locate_window "$(top_window)"
library_opened=false
for _ in $(seq 8); do
    import -window "$(top_window)" "$work/before-library.ppm" 2>/dev/null || true
    xdotool mousemove $((X + WIDTH - 257)) $((Y + 23)) click 1
    sleep 1
    wait_until_drawn "$(top_window)" 30 || true
    import -window "$(top_window)" "$work/after-library.ppm" 2>/dev/null || true
    changed="$(compare -metric AE "$work/before-library.ppm" "$work/after-library.ppm" null: 2>&1 >/dev/null || true)"
    if [[ "$changed" =~ ^[0-9]+$ ]] && (( changed > 20000 )); then library_opened=true; break; fi
done
shot signin-content-library
$library_opened || { echo "the library button never opened the content library"; tail -20 "$work/password.log"; exit 1; }

# Installing the first package from its tile's download button.
xdotool mousemove $((X + 636)) $((Y + 195)) click 1
sleep 2
shot signin-content-library-installing
registry="$VARDEL_STUDIO_ROOT/data/Vardel/Vardel Studio/registry.json"
for _ in $(seq 60); do grep -q '"forest-ambience"' "$registry" 2>/dev/null && break; sleep 0.5; done
sleep 2
shot signin-content-library-installed
grep -q '"forest-ambience"' "$registry" || { echo "the package was not installed"; tail -20 "$work/password.log"; exit 1; }
stop_program

#==============================================================================
# The browser sign-in: the page's button runs the xdg-open script, which follows the authorise
# address; the fake keeps the challenge and checks the verifier at /o/token/.
start_program browser
focus_page
tab; tab; tab   # e-mail, password, then past the two buttons that are off while the fields are empty
xdotool key Return
await_request "GET /o/authorize/ method=S256" || { echo "the browser sign-in never reached the authorise page"; shot signin-browser-failed; exit 1; }
await_request "POST /o/token/ s256=passed" || { echo "the code exchange did not pass the S256 check"; cat "$work/requests.log"; exit 1; }
wait_until_drawn "$(top_window)" 60 || true
shot signin-browser-signed-in
stop_program

#==============================================================================
# A redirect with a wrong state is refused before any code exchange.
cat > "$work/bin/xdg-open" <<SCRIPT
#!/usr/bin/env bash
link="\$(curl -s -o /dev/null -w '%{redirect_url}' "\$1")"
[[ -n "\$link" ]] && "$program" "\${link%%&state=*}&state=forged" &
SCRIPT
exchanges_before="$(grep -c "POST /o/token/" "$work/requests.log" || true)"
start_program wrong-state
focus_page
tab; tab; tab
xdotool key Return
await_request "GET /o/authorize/ method=S256" || { echo "the browser sign-in never reached the authorise page"; exit 1; }
# The forged link reaches the program (its second launch hands it over and ends) before the check.
for _ in $(seq 60); do pgrep -f -- "state=forged" >/dev/null || break; sleep 0.5; done
sleep 2
exchanges_after="$(grep -c "POST /o/token/" "$work/requests.log" || true)"
[[ "$exchanges_after" == "$exchanges_before" ]] || { echo "a forged state reached the code exchange"; exit 1; }
shot signin-wrong-state-stays
stop_program

#==============================================================================
# The magic link: requested from the page, then a second launch brings the e-mailed link.
start_program magic-link
focus_page
tab
xdotool type --delay 40 "ann@example.com"
tab; tab        # password, then past "Sign in", off while the password is empty
xdotool key Return
await_request "POST /api/v2/magic-link/request/ 200" || { echo "no link was requested"; shot signin-magic-link-failed; exit 1; }
wait_until_drawn "$(top_window)" 30 || true
shot signin-magic-link-sent
"$program" "$(cat "$work/mailbox")" >/dev/null 2>&1 || true
await_request "GET /api/v2/magic-link/verify/ 200" || { echo "the e-mailed link was not verified"; exit 1; }
wait_until_drawn "$(top_window)" 60 || true
shot signin-magic-link-signed-in
stop_program
echo "requests:"; sort "$work/requests.log" | uniq -c
