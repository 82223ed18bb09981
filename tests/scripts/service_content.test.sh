#!/usr/bin/env bash
# The web service's content: archives, sound formats and licences, and the build's made content.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/service_content_test.py" "$@"
