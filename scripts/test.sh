#!/usr/bin/env bash
# The whole test suite: a Release build in build/ and an AddressSanitizer +
# UndefinedBehaviorSanitizer build in build-asan/, each built and run with ctest.
# Exits non-zero when anything fails to build or any test fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh

# No display is needed: Qt draws offscreen (the X11 tests start their own Xvfb).
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Undefined behaviour fails the test that hit it, with a stack trace.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

release_dir=${CORVELA_BUILD_DIR:-build}
asan_dir=${CORVELA_ASAN_BUILD_DIR:-build-asan}
jobs=$(nproc 2>/dev/null || echo 2)

declare -a summary=()
status=0

# suite NAME DIR CMAKE-OPTIONS...: configure, build and test one build tree.
suite() {
    local name=$1 dir=$2
    shift 2
    echo "==== $name: configure and build in $dir"
    if ! cmake -S . -B "$dir" -G Ninja "$@"; then
        summary+=("$name: configure FAILED")
        status=1
        return
    fi
    if ! cmake --build "$dir" -j "$jobs"; then
        summary+=("$name: build FAILED")
        status=1
        return
    fi
    echo "==== $name: ctest"
    local log="$dir/ctest.log"
    if ctest --test-dir "$dir" -j2 --output-on-failure | tee "$log"; then
        summary+=("$name: $(grep -E 'tests passed' "$log" | tail -n1)")
    else
        summary+=("$name: $(grep -E 'tests passed|tests failed' "$log" | tail -n1) - FAILED")
        status=1
    fi
}

# The Release tree builds the shared library too: the examples and the package use it.
suite "Release" "$release_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
# The installed package, built against as a user's program would (from the Release tree).
if bash scripts/test-package.sh "$release_dir"; then summary+=("package: ok"); else summary+=("package: FAILED"); status=1; fi
suite "ASan+UBSan" "$asan_dir" -DCMAKE_BUILD_TYPE=Debug -DCORVELA_SANITIZE=ON -DCORVELA_BUILD_BENCH=OFF

# Each fuzz target for a fixed number of inputs with a fixed seed on its seed corpus (longer
# runs: see README.md).
fuzz_dir=${CORVELA_FUZZ_BUILD_DIR:-build-fuzz}
if ! CORVELA_FUZZ_BUILD_DIR="$fuzz_dir" bash scripts/fuzz-smoke.sh; then
    status=1
fi
if [[ -s "$fuzz_dir/fuzz-summary.txt" ]]; then
    while IFS= read -r line; do summary+=("fuzz $line"); done <"$fuzz_dir/fuzz-summary.txt"
else
    summary+=("fuzz: build FAILED")
fi

echo
echo "==== summary"
printf '  %s\n' "${summary[@]}"
exit "$status"
