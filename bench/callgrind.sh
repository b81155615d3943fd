#!/usr/bin/env bash
# Every speed figure in one run, in callgrind instructions (Ir), which do not change with the
# machine's load, each against what a Qt program would use instead:
#
#   captions  per caption, warm (same caption again) against a prepared QStaticText and a
#             laid-out QTextDocument only drawn, against the caption kept as a transparent
#             QImage only drawn with drawImage and a prepared rich-text QStaticText, on one
#             background and on two by turns; cold (captions never seen) against drawText
#             and a QTextDocument built fresh; a hit test against anchorAt
#   scripts   cold captions in Cyrillic, Greek, Hebrew, Arabic, Vietnamese, CJK and in a
#             Nastaliq font (joins nearly every letter) against drawText of the plain text
#   hits      a hit test on a 1 KB and on a 1 MB caption
#   tree      scrolling distinct captions, expanding each root of a built and a shown tree,
#             SetText on 1,000 nodes, loading node data: TCorvela against a plain QTreeView
#   expand    a tree on screen expanded whole and collapsed again at 1k, 100k and 1M nodes:
#             the node API (roots one by one inside an update bracket; Expand(true) on each
#             root) and Qt's expandAll on the control, against QTreeView::expandAll and
#             collapseAll on a plain view of the same rows
#   rows      a page painted again, a pointer move from param to param, a Down key press:
#             TCorvela against a QTreeView whose delegate only draws the plain text
#   delegate  a page of a 100k x 3 QTableView painted again, and a pointer move from param to
#             param, at device pixel ratio 1 and 2: MarkupDelegate against a delegate keeping
#             each cell's caption as a QPixmap and Qt's default delegate over the plain text
#   list      a LIST param of 10,000 values opened from the keyboard until it shows, against a
#             popup QListWidget filled with addItems
#   a11y      reading every accessible child (name, value) of a node of 50 params against
#             one of 5
#   start     exec to the first painted frame, wall time, the median of 21 runs of each by
#             turns (a native run): the demo against a minimal QTreeView program of its rows
#   params    one caption of 100,000 params (4 MB) against one of 100: every param read with
#             GetParam (per param), one hit test, one Tab, one param rectangle, one accessible value
#   mem       peak RSS after scrolling through distinct 1,000-character captions (a native
#             run, not callgrind)
#
#   bench/callgrind.sh [BUILD_DIR]       default build/; configured (Release) and built if needed
#
# Environment: PARTS="captions scripts hits tree expand rows delegate list a11y params start mem" picks the parts; CAPTIONS="demo1 gen20k" the
# captions; NODES=100000 the tree size;
# EXPANDNODES="1000 100000 1000000" the sizes of the expand part; MEMNODES="100000" the captions of the memory runs (the README's figures: "100000 1000000", which
# takes some 3 GB and minutes);
# JOBS=n valgrinds at once (default 2). Profiles stay in BUILD_DIR/callgrind/ for
# callgrind_annotate, one file per measure (NAME.out.N).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
parts=${PARTS:-captions scripts hits tree expand rows delegate list a11y params start mem}
expandnodes=${EXPANDNODES:-1000 100000 1000000}
nodes=${NODES:-100000}
memnodes=${MEMNODES:-100000}
parallel=${JOBS:-2}

command -v valgrind >/dev/null || { echo "valgrind is not installed (Debian package valgrind)" >&2; exit 1; }
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELA_BUILD_TESTS=OFF >/dev/null || exit 1
fi
if ! log=$(cmake --build "$build" --target corvela_callgrind_driver corvela_tree_driver corvela_delegate_driver 2>&1); then
    echo "$log" >&2
    exit 1
fi
caption_driver=$build/bench/corvela_callgrind_driver
tree_driver=$build/bench/corvela_tree_driver
delegate_driver=$build/bench/corvela_delegate_driver
out=$build/callgrind
mkdir -p "$out"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
has() { [[ " $parts " == *" $1 "* ]]; }

declare -A chars kind family
while IFS=$'\t' read -r k id n f; do
    chars[$id]=$n
    kind[$id]=$k
    family[$id]=$f
done < <("$caption_driver" list 2>/dev/null)
captions=${CAPTIONS:-$("$caption_driver" list 2>/dev/null | awk '$1 == "caption" { print $2 }' | tr '\n' ' ')}
scripts=${SCRIPTS:-$("$caption_driver" list 2>/dev/null | awk '$1 == "script" { print $2 }' | tr '\n' ' ')}
for cap in $captions $scripts; do
    [[ -n ${chars[$cap]:-} ]] || { echo "unknown caption: $cap" >&2; exit 2; }
done

# Enough iterations to dwarf the instrumentation switch, few enough for minutes in all.
iterations() {
    case $1 in
    gen1m | gen100k) echo 3 ;;
    gen20k) echo 5 ;;
    gen*) echo 30 ;;
    *) echo 100 ;;
    esac
}

run() { # label program args...: one valgrind, its dumps in $out/label.out.N
    local label=$1
    shift
    rm -f "$out/$label".out*
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/$label.out" "$@" \
        >"$out/$label.log" 2>&1 || echo "failed: $label (see $out/$label.log)" >&2
}
spawn() {
    while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
    run "$@" &
}

echo "callgrind: parts '$parts', $parallel at a time ..." >&2
if has captions; then
    for cap in $captions; do spawn "cap.$cap" "$caption_driver" caption "$cap" "$(iterations "$cap")"; done
fi
if has scripts; then
    for cap in $scripts; do spawn "script.$cap" "$caption_driver" script "$cap" 30; done
fi
if has hits; then
    hitonly="gen1k gen1m"
    has captions || hitonly="$captions $hitonly" # the captions part hit-tests its own
    for cap in $hitonly; do spawn "hit.$cap" "$caption_driver" hit "$cap" "$(iterations "$cap")"; done
fi
if has tree; then
    for scenario in scroll expand-built expand-shown settext load; do
        sides="corvela plain"
        [[ $scenario == scroll ]] && sides="corvela plain document"
        for side in $sides; do spawn "tree.$scenario.$side" "$tree_driver" "$scenario" "$side" "$nodes"; done
    done
fi
if has expand; then
    for n in $expandnodes; do
        for scenario in expand-all expand-recurse expand-qt collapse-all; do
            for side in corvela plain; do spawn "expand.$scenario.$side.$n" "$tree_driver" "$scenario" "$side" "$n"; done
        done
    done
fi
if has rows; then
    for scenario in page hover down; do
        for side in corvela drawtext; do spawn "rows.$scenario.$side" "$tree_driver" "$scenario" "$side" "$nodes"; done
    done
fi
if has delegate; then
    for ratio in 1 2; do
        for scenario in page hover; do
            for side in markup pixmap plain; do
                QT_SCALE_FACTOR=$ratio spawn "delegate.$scenario.$side.dpr$ratio" "$delegate_driver" "$side" "$scenario" 100000
            done
        done
    done
fi
if has list; then
    for side in corvela plain; do spawn "list.$side" "$tree_driver" list "$side" 10000; done
fi
if has a11y; then
    spawn a11y "$tree_driver" a11y corvela 1
fi
if has params; then
    for n in 100 100000; do spawn "params.$n" "$tree_driver" params corvela "$n"; done
fi
wait

# name -> instructions per operation, from the dumps' "desc: Trigger: Client Request: name/measure/n".
declare -A ir
while read -r name value; do ir[$name]=$value; done < <(
    for f in "$out"/*.out.*; do
        [[ -f $f ]] || continue
        awk '/^desc: Trigger: Client Request: / { name = $5 }
             /^totals:/ { t = $2 } /^summary:/ { s = $2 }
             END { if (name != "") print name, (t != "" ? t : s) }' "$f"
    done | awk '{ n = split($1, p, "/"); per = p[n] > 0 ? $2 / p[n] : $2; sub("/[^/]*$", "", $1); print $1, per }'
)
get() { echo "${ir[$1]:--}"; }

table() { # title header, then rows "label chars a b c" on stdin: a, b, c and a/b, a/c
    printf '\n%s\n' "$1"
    awk -v h="$2" 'BEGIN { split(h, t, " "); printf "%-12s %8s %14s %14s %14s %10s %8s\n", t[1], t[2], t[3], t[4], t[5], t[6], t[7] }
        function show(v) { return v == "-" ? sprintf("%14s", "-") : sprintf("%14.0f", v) }
        function ratio(x, y) { return (x == "-" || y == "-" || y <= 0) ? sprintf("%8s", "-") : sprintf("%8.2f", x / y) }
        { printf "%-12s %8s %s %s %s %s %s\n", $1, $2, show($3), show($4), show($5), "  " ratio($3, $4), ratio($3, $5) }'
}

if has captions; then
    for cap in $captions; do
        echo "$cap ${chars[$cap]} $(get "$cap/warm.corvela") $(get "$cap/warm.static") $(get "$cap/warm.document")"
    done | table "Warm, the same caption again (Ir per caption, 320 px wide):" \
        "caption chars TCorvela QStaticText QTextDocument /static /doc"
    for cap in $captions; do
        echo "$cap ${chars[$cap]} $(get "$cap/warm.runs") $(get "$cap/warm.static") $(get "$cap/warm.document")"
    done | table "Warm over a background not known to be one colour: the kept painting's runs drawn (Ir per caption):" \
        "caption chars TCorvela QStaticText QTextDocument /static /doc"
    for cap in $captions; do
        echo "$cap ${chars[$cap]} $(get "$cap/warm.corvela") $(get "$cap/warm.image") $(get "$cap/warm.static.rich")"
    done | table "Warm against the caption kept as a transparent QImage (drawImage) and a prepared rich-text QStaticText (Ir per caption):" \
        "caption chars TCorvela QImage rich-static /image /rich"
    for cap in $captions; do
        echo "$cap ${chars[$cap]} $(get "$cap/warm.corvela.alt") $(get "$cap/warm.image.alt") $(get "$cap/warm.static.rich.alt")"
    done | table "Warm over alternating backgrounds, white and light blue by turns (Ir per caption):" \
        "caption chars TCorvela QImage rich-static /image /rich"
    for cap in $captions; do
        echo "$cap ${chars[$cap]} $(get "$cap/warm.runs") $(get "$cap/warm.image") $(get "$cap/warm.static.rich")"
    done | table "Warm over a background not known to be one colour (the kept painting's runs drawn), against the same (Ir per caption):" \
        "caption chars TCorvela QImage rich-static /image /rich"
    for cap in $captions; do
        echo "$cap ${chars[$cap]} $(get "$cap/cold.corvela") $(get "$cap/cold.drawtext") $(get "$cap/cold.document")"
    done | table "Cold, captions never seen (Ir per caption):" \
        "caption chars TCorvela drawText QTextDocument /drawText /doc"
fi
if has scripts; then
    for cap in $scripts; do
        echo "$cap ${chars[$cap]} $(get "$cap/cold.corvela") $(get "$cap/cold.drawtext") -"
    done | table "Cold captions in other scripts and fonts (Ir per caption), against drawText in the same font:" \
        "caption chars TCorvela drawText - /drawText -"
    for cap in $scripts; do printf '  %s: %s\n' "$cap" "${family[$cap]}"; done
fi
if has captions || has hits; then
    hitcaps="$captions"
    has hits && hitcaps="$hitcaps gen1k gen1m"
    for cap in $hitcaps; do
        echo "$cap ${chars[$cap]} $(get "$cap/hit.corvela") $(get "$cap/hit.anchorat") -"
    done | table "One hit test (Ir), against anchorAt on a laid-out QTextDocument:" \
        "caption chars TCorvela anchorAt - /anchorAt -"
    if has hits; then
        awk -v a="$(get gen1k/hit.corvela)" -v b="$(get gen1m/hit.corvela)" \
            'BEGIN { if (a != "-" && b != "-") printf "hit test on 1 MB / on 1 KB: %.2f\n", b / a }'
    fi
fi
if has tree; then
    for scenario in scroll expand-built expand-shown settext load; do
        echo "$scenario $nodes $(get "$scenario/corvela/$nodes") $(get "$scenario/plain/$nodes") $(get "$scenario/document/$nodes")"
    done | table "Trees of $nodes nodes (Ir per scenario; scroll: 20 new positions, settext: 1,000 nodes):" \
        "scenario nodes TCorvela QTreeView QTextDoc-view /QTreeView /doc"
fi
if has expand; then
    for scenario in expand-all expand-recurse expand-qt collapse-all; do
        for n in $expandnodes; do
            echo "$scenario $n $(get "$scenario/corvela/$n") $(get "$scenario/plain/$n") -"
        done
    done | table "A tree on screen expanded whole (Ir; expand-all: roots in an update bracket, expand-recurse: Expand(true) per root, expand-qt: expandAll on the control; collapse-all: roots collapsed in a bracket) against QTreeView::expandAll / collapseAll:" \
        "scenario nodes TCorvela QTreeView - /QTreeView -"
fi
if has rows; then
    for scenario in page hover down; do
        echo "$scenario $nodes $(get "$scenario/corvela/$nodes") $(get "$scenario/drawtext/$nodes") -"
    done | table "Rows of a $nodes-node tree on screen (Ir per operation: page painted again, pointer moved param to param, Down pressed):" \
        "operation nodes TCorvela drawText-view - /drawText -"
fi
if has delegate; then
    for scenario in page hover; do
        for ratio in 1 2; do
            echo "$scenario dpr$ratio $(get "delegate.$scenario.dpr$ratio/markup") $(get "delegate.$scenario.dpr$ratio/pixmap") $(get "delegate.$scenario.dpr$ratio/plain")"
        done
    done | table "A 100k x 3 QTableView (Ir per operation: page painted again, pointer moved param to param), MarkupDelegate against a QPixmap per cell and Qt's default delegate over the plain text:" \
        "operation ratio Markup QPixmap stock /QPixmap /stock"
fi
if has list; then
    echo "list 10000 $(get list/corvela/10000) $(get list/plain/10000) -" |
        table "A LIST param of 10,000 values opened until it shows (Ir), against a popup QListWidget filled with addItems:" \
            "operation values TCorvela QListWidget - /QListWidget -"
fi
if has a11y; then
    printf '\nAccessible children of one node read, name and value of each (Ir per reading of all):\n'
    for again in "" .again; do
        awk -v a="$(get "a11y/params5$again")" -v b="$(get "a11y/params50$again")" -v w="${again:+read again}" \
            'BEGIN { if (a == "-" || b == "-") { print "  - (no figures)"; exit }
                     printf "%-12s 5 params %12.0f, 50 params %12.0f, 50/5 %6.2f (linear: 10), per param %.0f and %.0f\n",
                            (w == "" ? "new caption" : w), a, b, b / a, a / 5, b / 50 }'
    done
fi
if has start; then
    cmake --build "$build" --target corvela_start_driver >/dev/null
    start_driver=$build/bench/corvela_start_driver
    declare -a demo_ms plain_ms
    for _ in $(seq 21); do
        for side in demo plain; do
            t0=$(date +%s%N)
            "$start_driver" "$side" >/dev/null 2>&1
            t1=$(date +%s%N)
            if [[ $side == demo ]]; then demo_ms+=($(((t1 - t0) / 1000))); else plain_ms+=($(((t1 - t0) / 1000))); fi
        done
    done
    median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    awk -v a="$(median "${demo_ms[@]}")" -v b="$(median "${plain_ms[@]}")" 'BEGIN {
        printf "\nExec to the first painted frame (wall, median of 21 runs each, by turns): demo %.1f ms, QTreeView %.1f ms, ratio %.2f\n", a / 1000, b / 1000, a / b }'
fi
if has params; then
    printf '\nOne caption of 100,000 params against one of 100 (Ir per operation; getparam: per param of all read):\n'
    for op in getparam hit tab rect a11y; do
        awk -v op="$op" -v a="$(get "params/100000/$op")" -v b="$(get "params/100/$op")" \
            'BEGIN { if (a == "-" || b == "-") { printf "%-10s -\n", op; exit }
                     printf "%-10s 100 params %12.0f, 100,000 params %12.0f, ratio %6.2f\n", op, b, a, a / b }'
    done
fi
if has mem; then
    cmake --build "$build" --target corvela_tree_driver >/dev/null
    for n in $memnodes; do
        printf '\nAfter scrolling twice through %d distinct 1,000-character captions (native run):\n' "$n"
        a=$("$tree_driver" mem corvela "$n")
        b=$("$tree_driver" mem plain "$n")
        awk -v a="$a" -v b="$b" 'BEGIN {
            n = split(a, f, " "); for (i = 2; i < n; i += 2) v[f[i]] = f[i + 1]
            n = split(b, f, " "); for (i = 2; i < n; i += 2) w[f[i]] = f[i + 1]
            budgets = v["cache-budget"] + v["layout-budget"] + v["label-budget"] + v["picture-budget"]
            printf "peak RSS: TCorvela %d MB, QTreeView %d MB, ratio %.2f\n", v["peak-rss-kb"] / 1024, w["peak-rss-kb"] / 1024, v["peak-rss-kb"] / w["peak-rss-kb"]
            printf "grown while scrolling: TCorvela %.1f MB, QTreeView %.1f MB (budgets %.0f MB); second pass: TCorvela %+d kB, QTreeView %+d kB\n",
                   (v["peak-rss-kb"] - v["shown-rss-kb"]) / 1024, (w["peak-rss-kb"] - w["shown-rss-kb"]) / 1024, budgets / 1048576,
                   v["second-pass-peak-kb"] - v["peak-rss-kb"], w["second-pass-peak-kb"] - w["peak-rss-kb"]
            printf "most held: text cache %d of %d bytes, layouts %d of %d, labels %d of %d\n", v["cache-max-bytes"], v["cache-budget"],
                   v["layout-max-bytes"], v["layout-budget"], v["label-max-bytes"], v["label-budget"]
        }'
    done
fi
echo "Profiles: $out/<name>.out.<n> (callgrind_annotate --inclusive=yes FILE)" >&2
