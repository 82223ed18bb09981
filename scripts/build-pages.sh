#!/usr/bin/env bash
# Builds the editor's pages (pages/, TypeScript and Preact through Vite) into pages/dist, from
# the packages that scripts/install-deps.sh installed from pages/package-lock.json, and checks the
# types of the tools beside them (pages/tools).
set -euo pipefail

pages="$(cd "$(dirname "${BASH_SOURCE[0]}")/../pages" && pwd)"
if [[ ! -x "$pages/node_modules/.bin/vite" ]]; then
    echo "the page tools are not installed: run scripts/install-deps.sh" >&2
    exit 1
fi
cd "$pages"
npm run --silent build -- --logLevel warn
# The tools beside the pages (pages/tools) load their TypeScript without a check: it is checked here.
node_modules/.bin/tsc -p tools
