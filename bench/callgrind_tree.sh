#!/usr/bin/env bash
# Large trees, in callgrind instructions (not times, so machine load does not matter):
#   one repaint of a 400 x 600 viewport of TCorvela against a plain QTreeView showing the same
#   rows' stripped text (the comparison) and a QTreeView painting each caption as a
#   QTextDocument (for scale), at 10,000 and 100,000 nodes; and loading node data per node.
#
#   bench/callgrind_tree.sh [BUILD_DIR]       default build/
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
command -v valgrind >/dev/null || { echo "valgrind is not installed (Debian package valgrind)" >&2; exit 1; }
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target corvela_tree_driver >/dev/null
driver=$build/bench/corvela_tree_driver
out=$build/callgrind
mkdir -p "$out"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

ir() { # op nodes iterations -> Ir per iteration
    local f=$out/tree.$1.$2.out
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$f" "$driver" "$1" "$2" "$3" \
        >"$out/tree.$1.$2.log" 2>&1 || { echo "failed: $1 $2 (see $out/tree.$1.$2.log)" >&2; echo 0; return; }
    awk -v n="$3" '/^totals:/ { t = $2 } /^summary:/ { s = $2 } END { printf "%d", (t != "" ? t : s) / n }' "$f"
}

printf 'One repaint of a 400 x 600 viewport (callgrind Ir):\n'
printf '%8s %14s %14s %14s %9s %9s\n' nodes TCorvela QTreeView QTextDocument ratio doc-ratio
for n in 10000 100000; do
    a=$(ir corvela "$n" 10)
    b=$(ir qtree "$n" 10)
    c=$(ir qtdoc "$n" 10)
    awk -v n="$n" -v a="$a" -v b="$b" -v c="$c" \
        'BEGIN { printf "%8d %14d %14d %14d %9.2f %9.2f\n", n, a, b, c, a / b, c / b }'
done

printf '\nLoading node data (callgrind Ir per node):\n'
for n in 10000 100000; do
    l=$(ir load "$n" 2)
    awk -v n="$n" -v l="$l" 'BEGIN { printf "%8d %14d %9.1f per node\n", n, l, l / n }'
done
