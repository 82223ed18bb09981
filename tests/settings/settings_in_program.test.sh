#!/usr/bin/env bash
# The settings window in the shipped program, opened through the editor's burger menu, screenshot
# per tab in Classic and Darker. Skipped while the editor has no settings menu to open it with.
set -euo pipefail

tools="${1:?usage: settings_in_program.test.sh <folder of the test programs>}"
editor_sources="$(cd "$(dirname "$0")/../../src/editor" && pwd)"

if ! grep -rqs "openSettingsMenu" "$editor_sources"; then
    echo "the editor has no settings menu yet: skipped"
    exit 77
fi

# The menu exists: this check must now drive it (start the program on the JACK dummy server of
# jack_dummy.sh, open the settings from the burger menu and take the screenshots as
# settings_screenshots.test.sh does). Until it does, it fails rather than pass unseen.
echo "the editor has a settings menu, but this check does not drive it yet (test programs in $tools)"
exit 1
