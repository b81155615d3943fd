#!/usr/bin/env bash
# Instructions per operation (callgrind Ir) of the three ways of painting each caption:
#   a = the renderer (measure, then paint), b = QTextDocument, c = QPainter::drawText (floor)
# and the ratios a/b and a/c. Unlike times, these counts do not change with machine load.
#
#   bench/callgrind.sh [BUILD_DIR]       default build/; configured (Release) and built if needed
#
# Environment: CAPTIONS="demo1 gen20k" limits the captions; JOBS=n runs n valgrinds at once
# (default: the number of processors). The callgrind files stay in BUILD_DIR/callgrind/
# (<caption>.<op>.out) for callgrind_annotate.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build

command -v valgrind >/dev/null || { echo "valgrind is not installed (Debian package valgrind)" >&2; exit 1; }
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null ||
        exit 1
fi
if ! log=$(cmake --build "$build" --target corvela_callgrind_driver 2>&1); then
    echo "$log" >&2
    exit 1
fi
driver=$build/bench/corvela_callgrind_driver
out=$build/callgrind
mkdir -p "$out"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

declare -A chars
while IFS=$'\t' read -r id n; do chars[$id]=$n; done < <("$driver" list 2>/dev/null)
captions=${CAPTIONS:-$("$driver" list 2>/dev/null | cut -f1 | tr '\n' ' ')}

# Enough iterations to dwarf the instrumentation switch, few enough for a few minutes in all.
iterations() {
    case $1 in
    gen100k) echo 3 ;;
    gen20k) echo 5 ;;
    gen*) echo 30 ;;
    *) echo 100 ;;
    esac
}

run_one() { # op caption
    local op=$1 cap=$2
    rm -f "$out/$cap.$op.out"
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/$cap.$op.out" \
        "$driver" "$op" "$cap" "$(iterations "$cap")" >"$out/$cap.$op.log" 2>&1 ||
        echo "failed: $op $cap (see $out/$cap.$op.log)" >&2
}

for cap in $captions; do
    [[ -n ${chars[$cap]:-} ]] || { echo "unknown caption: $cap" >&2; exit 2; }
done

parallel=${JOBS:-$(nproc)}
echo "callgrind: $(wc -w <<<"$captions") captions x 3 ways, $parallel at a time ..." >&2
for cap in $captions; do
    for op in a b c; do
        while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
        run_one "$op" "$cap" &
    done
done
wait

total_ir() { # file -> total Ir, or "-"
    local ir=
    [[ -f $1 ]] && ir=$(awk '/^totals:/ { t = $2 } /^summary:/ { s = $2 } END { print t != "" ? t : s }' "$1")
    echo "${ir:--}"
}

printf '\nInstructions per operation (callgrind Ir; a renderer, b QTextDocument, c drawText):\n'
printf '%-8s %7s %14s %14s %14s %7s %7s %9s %9s %9s\n' caption chars a b c a/b a/c 'a Ir/ch' 'b Ir/ch' 'c Ir/ch'
for cap in $captions; do
    n=$(iterations "$cap")
    printf '%s %s %s %s %s %s\n' "$cap" "${chars[$cap]}" "$n" \
        "$(total_ir "$out/$cap.a.out")" "$(total_ir "$out/$cap.b.out")" "$(total_ir "$out/$cap.c.out")"
done | awk '
    function per(ir, n) { return ir == "-" ? -1 : ir / n }
    function show(v) { return v < 0 ? sprintf("%14s", "-") : sprintf("%14.0f", v) }
    function ratio(x, y) { return (x < 0 || y <= 0) ? sprintf("%7s", "-") : sprintf("%7.2f", x / y) }
    function perch(v, ch) { return v < 0 ? sprintf("%9s", "-") : sprintf("%9.0f", v / ch) }
    {
        a = per($4, $3); b = per($5, $3); c = per($6, $3)
        printf "%-8s %7d %s %s %s %s %s %s %s %s\n", $1, $2, show(a), show(b), show(c), ratio(a, b), ratio(a, c),
            perch(a, $2), perch(b, $2), perch(c, $2)
        if ($1 == "gen20k") a20 = a / $2
        if ($1 == "gen100k") a100 = a / $2
    }
    END { if (a20 > 0 && a100 > 0) printf "a per character, 100k / 20k: %.2f\n", a100 / a20 }'
echo "Profiles: $out/<caption>.<a|b|c>.out (callgrind_annotate --inclusive=yes FILE)"
