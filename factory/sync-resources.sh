#!/usr/bin/env bash
# Copies what the content build made and the program carries built in (the factory manifest,
# the ambience collection and its examples) into src/resources. Argument: the build folder.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
content="$1/factory/content"
cp "$content/manifest.json" "$repo/src/resources/content/DIZadozedManifest.json"
cp "$content/VardelAmbienceCollection.json" "$content/ExamplePresets.json" "$repo/src/resources/search/"
