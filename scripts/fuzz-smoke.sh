#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for a bounded time
# on a copy of its seed corpus (fuzz/corpus/<target>/). Exits non-zero when a target fails to
# build or finds a crash, a failed check, a hang (an input taking over 25 s) or a leak.
#
#   bash scripts/fuzz-smoke.sh [SECONDS-PER-TARGET]     (default 20; 600 for a long run)
#
# Logs go to build-fuzz/fuzz-<target>.log, an input that failed to build-fuzz/fuzz-artifacts/,
# and one summary line per target to build-fuzz/fuzz-summary.txt (and standard output).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-20}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz-smoke: SECONDS-PER-TARGET must be a whole number above 0, not '$seconds'" >&2
    exit 2
fi
dir=${CORVELA_FUZZ_BUILD_DIR:-build-fuzz}
# A fixed seed makes the smoke run the same sequence every time, so that a test run passes or
# fails on the code and not on chance; give CORVELA_FUZZ_SEED=0 for a random one.
seed=${CORVELA_FUZZ_SEED:-1}
targets=(fuzz_render fuzz_render_qt fuzz_rule_reach fuzz_text_utils fuzz_format fuzz_picture
         fuzz_node_data fuzz_form_reader fuzz_conversions fuzz_translation fuzz_shaper)
# The seed folder of a target (fuzz/corpus/<name>/), where it is not the target's own name.
corpus_of() {
    case $1 in
    fuzz_render_qt) echo fuzz_render ;; # the same inputs, on the Qt canvas
    *) echo "$1" ;;
    esac
}
# Options of a target beyond the common ones: the fast renderer keeps inputs short; the Qt
# renderer runs without leak checks (each re-runs an input; fuzz_render checks for leaks);
# pictures need room for real files; the font-table reader has a short time limit per input
# (its work is bounded, so an input that takes seconds is a failure).
options_of() {
    case $1 in
    fuzz_render) echo -max_len=1024 ;;
    fuzz_render_qt) echo -detect_leaks=0 ;; # a leak check runs an input again: a Qt render is costly
    fuzz_picture) echo -max_len=65536 ;;
    fuzz_rule_reach) echo -max_len=65536 -timeout=5 ;;
    fuzz_translation) echo -max_len=8192 ;;
    fuzz_shaper) echo -max_len=600 ;;
    *) echo ;;
    esac
}
summary_file="$dir/fuzz-summary.txt"
mkdir -p "$dir"
: >"$summary_file" # no stale lines when the build fails

echo "==== fuzz: configure and build in $dir (clang)"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCORVELA_BUILD_FUZZ=ON -DCORVELA_BUILD_BENCH=OFF -DCORVELA_BUILD_TESTS=OFF
cmake --build "$dir" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The run works on a copy: what the fuzzer adds to the corpus is not kept in the repository.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for t in "${targets[@]}"; do
    echo "==== fuzz: $t for ${seconds} s"
    mkdir -p "$work/$t" "$dir/fuzz-artifacts/$t"
    cp fuzz/corpus/"$(corpus_of "$t")"/* "$work/$t"/
    log="$dir/fuzz-$t.log"
    # shellcheck disable=SC2046 # the options are words
    if "$dir/fuzz/$t" -max_total_time="$seconds" -seed="$seed" -rss_limit_mb=2048 -timeout=25 -print_final_stats=1 \
        $(options_of "$t") -artifact_prefix="$dir/fuzz-artifacts/$t/" "$work/$t" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
        cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n1 | sed 's/cov: //')
        line="$t: ${runs:-?} runs in ${seconds} s, coverage ${cov:-?} edges, no crash"
    else
        line="$t: FAILED, see $log (failing input in $dir/fuzz-artifacts/$t/)"
        grep -E 'ERROR:|check failed|SUMMARY' "$log" | head -n5 >&2 || true
        status=1
    fi
    echo "$line" | tee -a "$summary_file"
done
exit "$status"
