#!/usr/bin/env bash
# The floor check of scripts/check-floors.py, over fixture trees and over the project itself.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/check_floors_test.py" -v
