#!/usr/bin/env bash
# scripts/abi-check.sh decides as it must, on baselines made from the stored one: a symbol the
# library lost fails, a symbol it has beyond the record fails (asking for the record to be
# made), another SONAME passes (the version moved), the stored record itself passes.
#
#   tests/abi/test_abi_check.sh LIBRARY
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
library=$1
check=$root/scripts/abi-check.sh
stored=$root/abi/libcorvela.abi
work=$(mktemp -d "${TMPDIR:-/tmp}/corvela-abi.XXXXXX")
trap 'rm -rf "$work"' EXIT

# expect NAME STATUS TEXT BASELINE: the check of LIBRARY against BASELINE exits with STATUS
# and says TEXT.
expect() {
    local name=$1 status=$2 text=$3 baseline=$4 out rc=0
    out=$(bash "$check" "$library" "$baseline" 2>&1) || rc=$?
    if [[ $rc -ne $status || $out != *"$text"* ]]; then
        echo "$out"
        echo "FAILED: $name: exit $rc (expected $status), expected the text: $text"
        exit 1
    fi
    echo "ok: $name"
}

# A symbol of the library's own namespace that it does not have.
sed "0,/<elf-function-symbols>/s//<elf-function-symbols>\n    <elf-symbol name='_ZN7corvela11GoneForGoodEv' type='func-type' binding='global-binding' visibility='default-visibility' is-defined='yes'\/>/" \
    "$stored" >"$work/lost.abi"
grep -q GoneForGood "$work/lost.abi"
expect "a symbol taken away" 1 "[D] corvela::GoneForGood()" "$work/lost.abi"

# The record without one of the library's symbols.
symbol=$(grep -m 1 -o "<elf-symbol name='_ZN7corvela[^']*'" "$stored" | sed "s/.*name='//; s/'//")
grep -v "name='$symbol'" "$stored" >"$work/unrecorded.abi"
expect "a symbol not recorded" 1 "does not record" "$work/unrecorded.abi"

# A symbol outside the namespace is not compared: standard templates come and go.
sed "0,/<elf-function-symbols>/s//<elf-function-symbols>\n    <elf-symbol name='_ZNSt6vectorIiSaIiEE17_M_realloc_insertEv' type='func-type' binding='weak-binding' visibility='default-visibility' is-defined='yes'\/>/" \
    "$stored" >"$work/template.abi"
expect "a standard template instance" 0 "exports the" "$work/template.abi"

sed "1s/soname='[^']*'/soname='libcorvela.so.0.0'/" "$stored" >"$work/moved.abi"
expect "another version" 0 "the version moved" "$work/moved.abi"

expect "the stored record" 0 "exports the" "$stored"
