#!/usr/bin/env bash
# Runs the concurrency tests (named "...Concurrency...") of the given suites of a ThreadSanitizer
# build, up to four suites at a time on one virtual display (made here when there is none).
# Each suite's output is shown as it ends; any failure or report fails the script.
#
#   run-tsan-suites.sh <build folder> <suite>...
set -euo pipefail

build="$1"
shift
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "${BASH_SOURCE[0]}" "$build" "$@"
fi

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

run_suite() {
    if "$build/tests/$1" --gtest_filter='*Concurrency*' --gtest_brief=1 >"$logs/$1.log" 2>&1; then
        echo "ThreadSanitizer: $1 passed"
    else
        echo "ThreadSanitizer: $1 FAILED"
        touch "$logs/$1.failed"
    fi
    cat "$logs/$1.log"
}

running=0
for suite in "$@"; do
    run_suite "$suite" &
    running=$((running + 1))
    if (( running >= 4 )); then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=("$logs"/*.failed)
if [[ -e "${failed[0]}" ]]; then
    echo "ThreadSanitizer: ${#failed[@]} suite(s) failed" >&2
    exit 1
fi
