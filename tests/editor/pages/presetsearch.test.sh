#!/usr/bin/env bash
# The preset browser page's own search in Node, without a browser (search/*.test.mjs): its ranking
# over a small catalogue, and the search tool (pages/tools/preset-search.mjs) over the factory
# catalogue the build made, whose table of designer queries it prints. That table is skipped when
# the build made no factory package (VARDEL_FACTORY_CONTENT names another).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
pages="$(cd "$here/../../../pages" && pwd)"
if [[ ! -f "$pages/node_modules/esbuild/package.json" ]]; then
    echo "the page tools are not installed: run scripts/install-deps.sh" >&2
    exit 1
fi

content="${VARDEL_FACTORY_CONTENT:-${1:+$1/../factory/content}}"
catalogue="$content/Factory Assets/DIZadozed/presetCatalogue.json"
if [[ -n "$content" && -f "$catalogue" ]]; then
    export VARDEL_FACTORY_CATALOGUE="$(realpath "$catalogue")"
fi
exec node --test --test-concurrency=1 "$here"/search/*.test.mjs
