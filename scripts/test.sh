#!/usr/bin/env bash
# Installs what the build needs, builds the shipped program and plug-in, runs the concurrency
# tests under ThreadSanitizer, builds the test suites with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them all with ctest (under a virtual X display when there
# is none). The last lines are ctest's summary.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Each step's end, with the minutes since the start, so that a slow step shows.
step_done() { printf 'test.sh: %s done at %d:%02d\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

"$repo/scripts/install-deps.sh"
step_done "packages"

# The floor plan of src/ (README.md, Layout), before anything is built.
/usr/bin/python3 "$repo/scripts/check-floors.py" "$repo"

jobs="${VARDEL_JOBS:-$(nproc)}"

# The editor's pages (pages/dist), which the page tests drive.
"$repo/scripts/build-pages.sh"
step_done "pages"

# The shipped targets, built as users get them, with the local service and its content.
release="$repo/build/release"
cmake -S "$repo" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$release" --target VardelStudio_Standalone VardelStudio_VST3 VardelProbeSynth_VST3 \
    vardel_service_program vardel_service_content -- -j"$jobs"
test -d "$release/VardelStudio_artefacts/Release/VST3/Vardel Studio.vst3"
step_done "release build"

# The suites, sanitized. The factory package (factory/) is made first, in this build, when its
# recipes changed: the content and app suites load it.
sanitized="$repo/build/sanitized"
cmake -S "$repo" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARDEL_SANITIZE=ON -DVARDEL_BUILD_TESTS=ON >/dev/null
cmake --build "$sanitized" --target vardel_tests -- -j"$jobs"
step_done "sanitized build"

# The concurrency tests (named "...Concurrency..."), under ThreadSanitizer, in a build of their
# own that compiles only the files holding such tests (tests/CMakeLists.txt). Any report fails
# the script.
tsan="$repo/build/tsan"
tsan_suites=(vardel_app_tests vardel_core_tests vardel_engines_tests vardel_web_tests vardel_views_tests vardel_modules_tests vardel_framework_tests vardel_analysis_tests vardel_content_tests vardel_ml_tests vardel_library_tests vardel_editor_tests vardel_bridge_tests vardel_platform_tests vardel_preview_tests)
cmake -S "$repo" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARDEL_SANITIZE=thread -DVARDEL_BUILD_TESTS=ON >/dev/null
cmake --build "$tsan" --target "${tsan_suites[@]}" -- -j"$jobs"
step_done "ThreadSanitizer build"
"$repo/scripts/run-tsan-suites.sh" "$tsan" "${tsan_suites[@]}"

step_done "ThreadSanitizer tests"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export VARDEL_RELEASE_BUILD="$release"

ctest_command=(ctest --test-dir "$sanitized" --output-on-failure -j"$jobs" "$@")
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "${ctest_command[@]}"
fi
exec "${ctest_command[@]}"
