#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build/fuzz and runs each one for
# a while (seconds, default 60) from its seed corpus. Crashes are kept in build/fuzz/findings.
#   scripts/fuzz.sh [seconds] [target-name ...]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/install-deps.sh"

seconds="${1:-60}"
shift || true

build="$repo/build/fuzz"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVARDEL_BUILD_FUZZ=ON -DVARDEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vardel_fuzzers -- -j"$(nproc)"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for source in "$repo"/tests/fuzz/*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

findings="$build/findings"
mkdir -p "$findings"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export VARDEL_STUDIO_ROOT="${VARDEL_STUDIO_ROOT:-$(mktemp -d)}"

for name in "${targets[@]}"; do
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    seeds="$repo/tests/fuzz/corpus/$name"
    echo "Fuzzing $name for ${seconds}s"
    "$build/tests/fuzz/vardel_fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/$name-" "$corpus" ${seeds:+"$seeds"}
done
