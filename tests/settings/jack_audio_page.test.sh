#!/usr/bin/env bash
# The Audio page on a real JACK dummy server of its own: ALSA and JACK as drivers, the device
# "system" with six playback ports, one rate and one buffer size, and "5.1 Film" on ports 1 and 3.
set -euo pipefail

tools="${1:?usage: jack_audio_page.test.sh <folder of the test programs>}"
suite="$tools/vardel_settings_tests"
if [[ ! -x "$suite" ]] || ! command -v jackd >/dev/null || ! command -v jack_wait >/dev/null; then
    echo "needs the settings suite, jackd and jack_wait: skipped"
    exit 77
fi

source "$(dirname "$0")/jack_dummy.sh"
trap stop_jack_dummy EXIT
start_jack_dummy "vardel-settings-$$"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
output="$(VARDEL_JACK_DUMMY_SERVER="$JACK_DEFAULT_SERVER" "$suite" --gtest_filter='AudioSettingsOnJack.*' 2>&1)" || { echo "$output"; exit 1; }
# The case must have run, not skipped.
grep -q '^\[       OK \] AudioSettingsOnJack\.' <<<"$output" || { echo "$output"; exit 1; }
echo "the Audio page on the JACK dummy server: passed"
