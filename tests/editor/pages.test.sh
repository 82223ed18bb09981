#!/usr/bin/env bash
# Drives the page client in headless Chromium (playwright-core, node --test) against page
# files served by the bridge host tool; writes a screenshot of the page into snapshots/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: pages.test.sh <folder of the test programs>}" && pwd)"
pages="$here/pages"

if [[ ! -d "$pages/node_modules/playwright-core" ]]; then
    echo "playwright-core is not installed: run scripts/install-deps.sh" >&2
    exit 1
fi

export VARDEL_BRIDGE_HOST="$build/vardel_bridge_host"
export VARDEL_PAGE_DIST="$pages/dist"
export VARDEL_SNAPSHOT_DIR="${VARDEL_SNAPSHOT_DIR:-$build/snapshots}"
cd "$pages"
exec node --test --test-concurrency=1 "$pages"/*.test.mjs
