#!/usr/bin/env bash
# The sign-in window of the real program on a virtual display with a window manager, against
# the fake web service as a process (vardel_fake_services): a password sign-in typed into the
# page, the Content Library tab before and after installing a package from the fake, and
# screenshots of each step. Exits 77 (skipped) without xvfb-run, openbox, xdotool or import.
#
#   signin.test.sh <folder of the test programs> [program]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:?usage: signin.test.sh <folder of the test programs> [program]}" && pwd)"
program="${2:-$(cd "$build/.." && pwd)/VardelStudio_artefacts/Debug/Standalone/Vardel Studio}"

for tool in xvfb-run openbox xdotool import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped" >&2; exit 77; }
done
[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }
[[ -f "$repo/pages/dist/index.html" ]] || { echo "the pages are not built: run scripts/build-pages.sh" >&2; exit 1; }

if [[ -z "${VARDEL_SIGNIN_DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" env VARDEL_SIGNIN_DISPLAY=1 bash "${BASH_SOURCE[0]}" "$@"
fi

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

export VARDEL_STUDIO_ROOT="$work/root"
export HOME="$work/home"
mkdir -p "$HOME"
"$repo/scripts/install-pages.sh" "$repo/pages/dist" >/dev/null
if [[ -f "$build/../factory/content/manifest.json" ]]; then
    "$repo/scripts/install-factory-content.sh" "$build/../factory/content" >/dev/null
fi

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

"$program" >"$work/program.log" 2>&1 & pids+=($!)
window=""
for _ in $(seq 120); do
    window="$(xdotool search --onlyvisible --name "^Vardel Studio$" 2>/dev/null | tail -1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.5
done
[[ -n "$window" ]] || { echo "the program showed no window"; tail -20 "$work/program.log"; exit 1; }

sleep 8
window="$(xdotool search --onlyvisible --name "^Vardel Studio$" | tail -1)"

shot() { import -window root "$shots/$1.png"; echo "screenshot $shots/$1.png"; }
shot signin-login-window

# The password sign-in, typed into the page's two fields, which the page centres in the window.
eval "$(xdotool getwindowgeometry --shell "$window")"
centre=$((X + WIDTH / 2))
middle=$((Y + HEIGHT / 2))
xdotool mousemove "$centre" $((middle - 97)) click 1
xdotool type --delay 40 "ann@example.com"
xdotool mousemove "$centre" $((middle - 29)) click 1
xdotool type --delay 40 "correct horse"
xdotool key Return
for _ in $(seq 60); do grep -q "POST /api/v1/token/ 200" "$work/requests.log" 2>/dev/null && break; sleep 0.5; done
grep -q "POST /api/v1/token/ 200" "$work/requests.log" || { echo "no password sign-in reached the service"; cat "$work/requests.log" || true; shot signin-failed; exit 1; }
sleep 6
shot signin-signed-in

# The Content Library tab: the top bar's library button.

# The Content Library button of the top bar.
xdotool mousemove $((X + WIDTH - 257)) $((Y + 23)) click 1
sleep 4
shot signin-content-library

# Installing the first package from its tile's download button.
xdotool mousemove $((X + 636)) $((Y + 195)) click 1
sleep 2
shot signin-content-library-installing
registry="$VARDEL_STUDIO_ROOT/data/Vardel/Vardel Studio/registry.json"
for _ in $(seq 60); do grep -q '"forest-ambience"' "$registry" 2>/dev/null && break; sleep 0.5; done
sleep 2
shot signin-content-library-installed
grep -q '"forest-ambience"' "$registry" || { echo "the package was not installed"; tail -20 "$work/program.log"; exit 1; }
echo "requests:"; sort "$work/requests.log" | uniq -c
