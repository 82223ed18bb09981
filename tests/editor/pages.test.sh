#!/usr/bin/env bash
# Drives the page client and the editor's pages (pages/dist, built by scripts/build-pages.sh) in
# headless Chromium (playwright-core, node --test) against page files served by the bridge host
# tool; writes screenshots of the pages into snapshots/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: pages.test.sh <folder of the test programs>}" && pwd)"
pages="$here/pages"

if [[ ! -d "$pages/node_modules/playwright-core" ]]; then
    echo "playwright-core is not installed: run scripts/install-deps.sh" >&2
    exit 1
fi

app="$(cd "$here/../../pages" && pwd)/dist"
if [[ ! -f "$app/index.html" ]]; then
    echo "the editor's pages are not built: run scripts/build-pages.sh" >&2
    exit 1
fi

export VARDEL_BRIDGE_HOST="$build/vardel_bridge_host"
export VARDEL_PAGE_DIST="$pages/dist"
export VARDEL_APP_DIST="$app"
export VARDEL_SNAPSHOT_DIR="${VARDEL_SNAPSHOT_DIR:-$build/snapshots}"
cd "$pages"
exec node --test --test-concurrency=1 "$pages"/*.test.mjs
