#!/usr/bin/env bash
# The editor's pages (pages/dist) in the real web view (WebKitGTK through JUCE 7's view and the
# page bridge), on a virtual display of its own: screenshots of both tabs and the current preset
# in two themes, a preset loaded by a click and keys, and the pages' timings beside a static
# list of the same presets. Exits 77 (skipped) without xvfb-run, xdotool or ImageMagick's import.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: pages-webkit.test.sh <folder of the test programs>}" && pwd)"

for tool in xvfb-run xdotool import node; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed: skipped" >&2
        exit 77
    fi
done

app="$(cd "$here/../../pages" && pwd)/dist"
if [[ ! -f "$app/index.html" ]]; then
    echo "the editor's pages are not built: run scripts/build-pages.sh" >&2
    exit 1
fi

if [[ -z "${VARDEL_PAGES_WEBKIT_DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x720x24" env VARDEL_PAGES_WEBKIT_DISPLAY=1 bash "${BASH_SOURCE[0]}" "$build"
fi

export VARDEL_BRIDGE_HOST="$build/vardel_bridge_host"
export VARDEL_APP_DIST="$app"
export VARDEL_SNAPSHOT_DIR="${VARDEL_SNAPSHOT_DIR:-$build/snapshots}"
cd "$here/pages"
exec node --test --test-concurrency=1 "$here/pages/webkit.mjs"
