#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one on a copy of its
# seed corpus (fuzz/corpus/<target>/). Exits non-zero when a target fails to build or finds a
# crash, a failed check, a hang (an input taking over 25 s) or a leak.
#
#   bash scripts/fuzz-smoke.sh [--twice] [TARGET...]
#       The test command's smoke run: a fixed seed and a fixed number of inputs per target
#       (about 20 s each on a slow two-core machine), with nothing left to chance or to the
#       clock, so that it passes or fails on the code alone. With --twice each target runs
#       twice and the run fails when the two differ (inputs run, coverage, features, corpus).
#   bash scripts/fuzz-smoke.sh --seconds N [--jobs J] [TARGET...]
#       A campaign: each target for N seconds with a random seed (CORVELA_FUZZ_SEED fixes
#       one), J targets at once (default 1; each takes one core).
#
# Logs go to build-fuzz/fuzz-<target>.log, an input that failed to build-fuzz/fuzz-artifacts/,
# and one summary line per target to build-fuzz/fuzz-summary.txt (and standard output).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=0 jobs=1 twice=0
selected=()
while (($#)); do
    case $1 in
    --seconds) seconds=${2:-}; shift 2 || true ;;
    --jobs) jobs=${2:-}; shift 2 || true ;;
    --twice) twice=1; shift ;;
    -*) echo "fuzz-smoke: unknown option '$1'" >&2; exit 2 ;;
    *) selected+=("$1"); shift ;;
    esac
done
for v in "$seconds" "$jobs"; do
    if ! [[ $v =~ ^[0-9]+$ ]]; then
        echo "fuzz-smoke: --seconds and --jobs take a whole number, not '$v'" >&2
        exit 2
    fi
done
((jobs >= 1)) || jobs=1
dir=${CORVELA_FUZZ_BUILD_DIR:-build-fuzz}

targets=(fuzz_render fuzz_render_qt fuzz_render_kept fuzz_rule_reach fuzz_text_utils fuzz_format fuzz_picture
         fuzz_node_data fuzz_form_reader fuzz_conversions fuzz_translation fuzz_shaper)
if ((${#selected[@]})); then
    for t in "${selected[@]}"; do
        if [[ " ${targets[*]} " != *" $t "* ]]; then
            echo "fuzz-smoke: no target '$t' (targets: ${targets[*]})" >&2
            exit 2
        fi
    done
    targets=("${selected[@]}")
fi
# The seed folder of a target (fuzz/corpus/<name>/), where it is not the target's own name.
corpus_of() {
    case $1 in
    fuzz_render_qt | fuzz_render_kept) echo fuzz_render ;; # the same inputs, on the Qt canvas
    *) echo "$1" ;;
    esac
}
# Options of a target beyond the common ones: the fast renderer keeps inputs short; pictures
# need room for real files; the font-table reader has a short time limit per input (its work
# is bounded, so an input that takes seconds is a failure). The Qt renderers turn libFuzzer's
# leak re-runs off themselves.
options_of() {
    case $1 in
    fuzz_render) echo -max_len=1024 ;;
    fuzz_picture) echo -max_len=65536 ;;
    fuzz_rule_reach) echo -max_len=65536 -timeout=5 ;;
    fuzz_translation) echo -max_len=8192 ;;
    fuzz_shaper) echo -max_len=600 ;;
    *) echo ;;
    esac
}
# Inputs run by the smoke run: about 20 s of each target on a slow two-core machine (7 to 10 s
# on a 15-core one with other work running), counting the seed corpus's own run.
runs_of() {
    case $1 in
    fuzz_render) echo 12000 ;;
    fuzz_render_qt) echo 7500 ;;
    fuzz_render_kept) echo 1500 ;;
    fuzz_rule_reach) echo 24000 ;;
    fuzz_text_utils) echo 300000 ;;
    fuzz_format) echo 200000 ;;
    fuzz_picture) echo 25000 ;;
    fuzz_node_data) echo 200000 ;;
    fuzz_form_reader) echo 100000 ;;
    fuzz_conversions) echo 100000 ;;
    fuzz_translation) echo 1200000 ;;
    fuzz_shaper) echo 6000 ;;
    esac
}
# Options of the smoke run alone: some of the Qt canvas's comparisons are of values that
# depend on where things lie in memory, and libFuzzer builds inputs from compared values, so
# the Qt render targets run without them there (their coverage then comes out the same every
# run).
smoke_options_of() {
    case $1 in
    fuzz_render_qt | fuzz_render_kept) echo -use_cmp=0 ;;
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
export QT_HASH_SEED=0 # Qt's hash tables in the same order every run
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The runs work on copies: what the fuzzer adds to a corpus is not kept in the repository.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same addresses every run where the system allows it: no code path may depend on them,
# but a hash of pointers would otherwise make the coverage differ from run to run.
same_addresses=()
if setarch "$(uname -m)" -R true 2>/dev/null; then same_addresses=(setarch "$(uname -m)" -R); fi

# One run of target t: run (its number) decides the log's and the copy's names.
# Writes "<summary line>" to $work/<t>.<run>.result; returns non-zero on a finding.
run_target() {
    local t=$1 run=$2 copy="$work/$1.$2" log="$dir/fuzz-$1.log"
    ((run == 1)) || log="$dir/fuzz-$1.$run.log"
    mkdir -p "$copy" "$dir/fuzz-artifacts/$t"
    cp fuzz/corpus/"$(corpus_of "$t")"/* "$copy"/
    local bound seed
    if ((seconds > 0)); then
        seed=${CORVELA_FUZZ_SEED:-0}
        bound=(-max_total_time="$seconds")
    else
        seed=${CORVELA_FUZZ_SEED:-1}
        # shellcheck disable=SC2207 # the options are words
        bound=(-runs="$(runs_of "$t")" -reload=0 $(smoke_options_of "$t"))
    fi
    local start=$SECONDS status=0
    # shellcheck disable=SC2046 # the options are words
    "${same_addresses[@]}" "$dir/fuzz/$t" "${bound[@]}" -seed="$seed" -rss_limit_mb=2048 -timeout=25 \
        -print_final_stats=1 $(options_of "$t") -artifact_prefix="$dir/fuzz-artifacts/$t/" "$copy" \
        >"$log" 2>&1 || status=$?
    local took=$((SECONDS - start)) line
    if ((status == 0)); then
        local runs last cov ft corp rate
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
        last=$(grep -E '^#[0-9]+[[:space:]]+DONE ' "$log" | tail -n1 || true)
        cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | sed 's/cov: //')
        ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | sed 's/ft: //')
        corp=$(grep -oE 'corp: [0-9]+' <<<"$last" | sed 's/corp: //')
        line="$t: ${runs:-?} runs in ${took} s (${rate:-?} a second), coverage ${cov:-?} edges, ${ft:-?} features, corpus ${corp:-?}, no crash"
    else
        line="$t: FAILED, see $log (failing input in $dir/fuzz-artifacts/$t/)"
        grep -E 'ERROR:|check failed|kept layout|SUMMARY' "$log" | head -n5 >&2 || true
    fi
    echo "$line" >"$work/$t.$run.result"
    echo "$line"
    return "$status"
}

# What two runs of one build must agree on: the line without its times and rates.
outcome() { sed -E 's/ in [0-9]+ s \([0-9?]+ a second\)//' "$1"; }

status=0
if ((seconds > 0)); then
    echo "==== fuzz: ${#targets[@]} targets for ${seconds} s each, ${jobs} at once"
    running=0
    for t in "${targets[@]}"; do
        if ((running >= jobs)); then
            wait -n || status=1
            running=$((running - 1))
        fi
        run_target "$t" 1 &
        running=$((running + 1))
    done
    while ((running > 0)); do
        wait -n || status=1
        running=$((running - 1))
    done
    for t in "${targets[@]}"; do cat "$work/$t.1.result" >>"$summary_file"; done
    exit "$status"
fi

for t in "${targets[@]}"; do
    echo "==== fuzz: $t, $(runs_of "$t") inputs"
    run_target "$t" 1 >/dev/null || status=1
    if ((twice)); then
        run_target "$t" 2 >/dev/null || status=1
        if [[ "$(outcome "$work/$t.1.result")" != "$(outcome "$work/$t.2.result")" ]]; then
            echo "$t: two runs of one build differ: $(cat "$work/$t.2.result")" >>"$work/$t.1.result"
            status=1
        fi
    fi
    tee -a "$summary_file" <"$work/$t.1.result"
done
exit "$status"
