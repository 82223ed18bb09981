# Sourced by the scripted checks of the shipped VST3: finds the release plug-in and the probe
# host, or skips (exit 77), and gives run_probe, which runs the probe in a data root of its own.
# Arguments of the sourcing script: the tests folder.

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

# run_probe CHECK [ARGUMENTS...]: the probe's output on standard output, its log in $work/log.
# With probe_timeout set (seconds), a probe still running then is ended and gives 124. A
# probe_setup function, when the sourcing script defines one, prepares the fresh data root.
run_probe() {
    local check="$1"
    shift
    rm -rf "$work/root"
    if declare -F probe_setup >/dev/null; then probe_setup "$work/root"; fi
    HOME="$work/home" VARDEL_STUDIO_ROOT="$work/root" XDG_CACHE_HOME="$work/cache" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" ${probe_timeout:+timeout -k 10 "$probe_timeout"} \
        "$probe" "$check" "$plugin" "$@" 2>"$work/log"
}
