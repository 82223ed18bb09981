#!/usr/bin/env bash
# Screenshots of every tab of the settings window in a real window, in Classic and Darker, over
# the program's output router on a JACK dummy server of its own (import -window root on a display
# of its own). They go to VARDEL_SNAPSHOT_DIR, else "snapshots" beside the test programs, as
# settings-screen-<tab>-<theme>.png.
set -euo pipefail

tools="${1:?usage: settings_screenshots.test.sh <folder of the test programs>}"
tool="$tools/vardel_settings_tool"
source "$(dirname "$0")/../support/own_display.sh"
needs xvfb-run import convert jackd jack_wait "$tool"
on_own_display 1144x662 "$@"

source "$(dirname "$0")/jack_dummy.sh"
work="$(mktemp -d)"
shots="${VARDEL_SNAPSHOT_DIR:-$tools/snapshots}"
mkdir -p "$shots"
tool_pid=""

cleanup() {
    [[ -n "$tool_pid" ]] && kill "$tool_pid" 2>/dev/null || true
    [[ -n "$tool_pid" ]] && wait "$tool_pid" 2>/dev/null || true
    stop_jack_dummy
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "$1"; echo "--- tool:"; cat "$work/tool.log" "$work/tool.err" 2>/dev/null || true; exit 1; }

start_jack_dummy "vardel-settings-shots-$$"

mkfifo "$work/in"
VARDEL_STUDIO_ROOT="$work/root" HOME="$work/home" "$tool" <"$work/in" >"$work/tool.log" 2>"$work/tool.err" &
tool_pid=$!
exec 3>"$work/in"
wait_for_line "$work/tool.log" '^ready$' 30 || fail "the settings window did not come up"

tabs=(account library audio dragdrop appearance help update about)
for theme in classic darker; do
    echo "theme $theme" >&3
    for id in "${!tabs[@]}"; do
        echo "tab $id" >&3
        wait_for_line "$work/tool.log" "^shown $id $theme\$" 30 || fail "tab $id in $theme was not shown"
        shot="$shots/settings-screen-${tabs[$id]}-$theme.png"
        import -window root "$shot"
        # A drawn window, not an empty screen: the panel is lighter than the veil around it.
        mean="$(convert "$shot" -crop 600x400+300+150 -format '%[fx:mean]' info:)"
        python3 -c "import sys; sys.exit(0 if float('$mean') > 0.05 else 1)" || fail "$shot looks empty (mean $mean)"
    done
done

echo quit >&3
exec 3>&-
wait "$tool_pid" || fail "the tool failed"
tool_pid=""
echo "settings screenshots written to $shots"
