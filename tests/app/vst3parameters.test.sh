#!/usr/bin/env bash
# Loads the shipped VST3 plug-in into a host of our own and checks that the host sees exactly
# 1000 automatable parameters, named "#000" to "#999" in order (besides the format's own
# bypass switch).
set -euo pipefail

tests_dir="$(realpath "$1")"
release="${VARDEL_RELEASE_BUILD:-}"
plugin="$release/VardelStudio_artefacts/Release/VST3/Vardel Studio.vst3"
probe="$tests_dir/vardel_vst3_probe"
if [[ -z "$release" || ! -d "$plugin" || ! -x "$probe" ]]; then
    echo "needs the release build (VARDEL_RELEASE_BUILD) and the probe host: skipped"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
HOME="$work/home" VARDEL_STUDIO_ROOT="$work/root" XDG_CACHE_HOME="$work/cache" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$probe" "$plugin" >"$work/parameters" 2>"$work/log" || {
    echo "the probe host failed"; cat "$work/log"; exit 1
}

sed -n 's/^automatable //p' "$work/parameters" >"$work/automatable"
for i in $(seq 0 999); do printf '#%03d\n' "$i"; done >"$work/expected"

if ! diff -q "$work/expected" "$work/automatable" >/dev/null; then
    echo "automatable parameters differ from #000..#999:"
    diff "$work/expected" "$work/automatable" | head -20
    exit 1
fi

bypasses="$(grep -c '^bypass ' "$work/parameters" || true)"
if [[ "$bypasses" -gt 1 ]]; then
    echo "more than one bypass switch"; exit 1
fi
echo "1000 automatable parameters #000..#999 ($(wc -l <"$work/parameters") parameters in all, $bypasses bypass)"
