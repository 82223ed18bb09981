#!/usr/bin/env bash
# Installs the factory package the build made (<build>/factory/content) into the product data
# folder (README, Data folders), or into the folder given second. Does nothing when the same
# content is installed there already.
set -euo pipefail

content="$(realpath "$1")"
if [[ $# -ge 2 ]]; then
    data="$2"
elif [[ -n "${VARDEL_STUDIO_ROOT:-}" ]]; then
    data="$VARDEL_STUDIO_ROOT/data/Vardel/Vardel Studio"
else
    data="${XDG_DATA_HOME:-$HOME/.local/share}/Vardel/Vardel Studio"
fi

test -f "$content/manifest.json" || { echo "no factory content in $content" >&2; exit 1; }
id="$(cd "$content" && find . -type f ! -name '*.json' -printf '%P %s\n' | LC_ALL=C sort | cat - manifest.json "Factory Assets/DIZadozed/presetCatalogue.json" | sha256sum | cut -d' ' -f1)"
marker="$data/Factory Assets/DIZadozed/.installed-content"
if [[ -f "$marker" && "$(cat "$marker")" == "$id" ]]; then
    exit 0
fi

mkdir -p "$data/Factory Assets" "$data/Presets/main"
rm -rf "$data/Factory Assets/DIZadozed" "$data/Factory Assets/IRs"
cp -R "$content/Factory Assets/DIZadozed" "$content/Factory Assets/IRs" "$data/Factory Assets/"
for category in "$content/Presets/main"/*/; do
    name="$(basename "$category")"
    rm -rf "$data/Presets/main/$name"
    cp -R "$category" "$data/Presets/main/$name"
done
mkdir -p "$data/UITemplates"
cp "$content/UITemplates/"*.vtl "$data/UITemplates/"
cp "$content/embeddings_full_paths.csv" "$data/"
# The sentence encoder's model, replaced whole so that a running program never reads half of it.
mkdir -p "$data/ttpResources"
cp "$content/ttpResources/.ttpmodel" "$data/ttpResources/.ttpmodel.part"
mv -f "$data/ttpResources/.ttpmodel.part" "$data/ttpResources/.ttpmodel"

# A start before this install may have written the package's earlier manifest: it is replaced,
# so that the registry's next check reads this one.
installed_manifest="$data/CPM_Manifests/DIZadozed/1.0.0/manifest.json"
if [[ -f "$installed_manifest" ]]; then
    cp "$content/manifest.json" "$installed_manifest"
fi

echo "$id" > "$marker"
echo "Factory content installed in $data ($(du -sh "$data/Factory Assets" | cut -f1) of sounds)"
