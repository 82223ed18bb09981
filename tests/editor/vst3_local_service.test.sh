#!/usr/bin/env bash
# The shipped VST3 plug-in in a host that passes it no environment, as a host started from the
# desktop does: the probe host runs with nothing but the display and its key (and its sanitizer's
# options), so the plug-in finds the user's folders from the passwd entry and the local service
# from the run command's deployment file alone. The service is not running: the plug-in must
# start it. The sign-in typed into the plug-in's page then creates the account on the fresh
# service, and the editor goes past the sign-in. The passwd home is a bind mount of a fresh
# folder in a private mount namespace of the check's own, so it runs as root only (the CI's user)
# and not in a chroot. Screenshots go to the snapshot folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/vst3probe/probe.sh" "$1"
source "$(dirname "${BASH_SOURCE[0]}")/../support/own_display.sh"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

service="$release/service/Vardel Studio Service"
content="$release/service/content"
needs xvfb-run openbox xdotool xwininfo import unshare "$service"
[[ -f "$content/packages.json" ]] || { echo "needs the service content ($content): skipped"; exit 77; }
[[ -f "$repo/pages/dist/index.html" ]] || { echo "the pages are not built: run scripts/build-pages.sh" >&2; exit 1; }
[[ "$(id -u)" == 0 ]] || { echo "binds a fresh home over the passwd one, which needs root: skipped"; exit 77; }
# The mount namespace's private propagation keeps that bind inside it; a chroot's root, which is
# no mount point, cannot be made private.
unshare -m --propagation private true 2>/dev/null || { echo "binds a fresh home in a private mount namespace, which a chroot's root cannot give: skipped"; exit 77; }

if [[ -z "${VARDEL_OWN_DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1600x900x24" env VARDEL_OWN_DISPLAY=1 unshare -m --propagation private bash "$0" "$@"
fi

shots="$tests_dir/snapshots"
mkdir -p "$shots"
shot() { import -window root "$shots/vst3-local-service-$1.png"; echo "screenshot $shots/vst3-local-service-$1.png"; }

passwd_home="$(getent passwd "$(id -u)" | cut -d: -f6)"
home="$work/home"
mkdir -p "$home"
mount --bind "$home" "$passwd_home"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    pkill -f -- "--content $content --port" 2>/dev/null || true
    wait 2>/dev/null || true
    umount "$passwd_home" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The run command's set-up, without starting the service: the pages, and the deployment file
# naming the service at a free port.
HOME="$home" env -u VARDEL_STUDIO_ROOT -u XDG_DATA_HOME "$repo/scripts/install-pages.sh" "$repo/pages/dist" >/dev/null
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
config="$home/.config/Vardel/Vardel Studio"
mkdir -p "$config"
( umask 077; printf 'origin=http://127.0.0.1:%s\nprogram=%s\ncontent=%s\n' "$port" "$service" "$content" >"$config/deployment.conf" )
data="$home/.local/share/Vardel/Vardel Studio"
mkdir -p "$data"
printf '{"settings_version": "2", "settings": {"show_welcome_screen": false}}\n' >"$data/settings.json"

openbox >/dev/null 2>&1 & pids+=($!)
env -i DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" ASAN_OPTIONS="detect_leaks=0" "$probe" hold "$plugin" 240 >"$work/probe.out" 2>"$work/log" & pids+=($!)
wait_for_line "$work/probe.out" "editor open" 60 || { echo "the probe opened no editor"; cat "$work/probe.out" "$work/log"; exit 1; }

window=""
for _ in $(seq 60); do
    window="$(xdotool search --onlyvisible --name "^probe$" 2>/dev/null | head -1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.5
done
[[ -n "$window" ]] || { echo "the host's window did not show"; exit 1; }
wait_until_drawn "$window" 90 || { shot undrawn; echo "the sign-in page never finished drawing"; exit 1; }

for _ in $(seq 40); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    sleep 0.25
done
curl -s -o /dev/null "http://127.0.0.1:$port/" || { echo "the plug-in did not start the local service"; exit 1; }
shot signin

# The sign-in page, by keyboard in its own focus order: e-mail, password, "Sign in".
eval "$(xwininfo -id "$window" | awk -F: '/Absolute upper-left X/ { print "X=" $2 } /Absolute upper-left Y/ { print "Y=" $2 }' | tr -d ' ')"
xdotool mousemove $((X + 12)) $((Y + 12)) click 1
sleep 0.3
xdotool key --delay 150 Tab
xdotool type --delay 40 "dana@example.com"
xdotool key --delay 150 Tab
xdotool type --delay 40 "a long local password"
xdotool key Return

# The sign-in the plug-in sent made the account (the service's log names the request); with it
# made, the same credentials pass and others fail.
log="$home/.local/share/Vardel/Vardel Studio/Service/service.log"
wait_for_line "$log" "POST /api/v1/token/ 200" 30 || { shot failed; echo "no sign-in of the plug-in reached the local service"; cat "$log" 2>/dev/null; exit 1; }
signin() { curl -s -o /dev/null -w '%{http_code}' --data-urlencode "username=$1" --data-urlencode "password=$2" "http://127.0.0.1:$port/api/v1/token/"; }
[[ "$(signin dana@example.com "a long local password")" == 200 ]] || { echo "the account does not take its password"; exit 1; }
[[ "$(signin dana@example.com "another password")" == 401 ]] || { echo "the service took a wrong password"; exit 1; }

wait_until_drawn "$window" 60 || true
shot signed-in
echo "OK: the plug-in with no environment started the local service on port $port and signed in to it"
