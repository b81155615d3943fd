#!/usr/bin/env bash
# The exported symbols of a built libcorvela.so against the stored baseline abi/libcorvela.abi
# (abidiff, Debian's abigail-tools). Exits non-zero when the library lacks or changes a
# symbol the baseline has (a program built against that release would no longer load or
# link), or has symbols the baseline does not record yet, unless the version (the SONAME)
# moved: a new minor version may change the interface, and gets a new baseline.
#
#   scripts/abi-check.sh LIBRARY [BASELINE]
#   scripts/abi-baseline.sh [BUILD_DIR]     records the baseline anew
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
library=${1:?usage: abi-check.sh LIBRARY [BASELINE]}
baseline=${2:-$root/abi/libcorvela.abi}
suppressions=$root/abi/corvela.suppr

for tool in abidiff objdump c++filt; do
    command -v "$tool" >/dev/null ||
        { echo "abi: $tool is not installed (abigail-tools, binutils: scripts/install-deps.sh installs them)" >&2; exit 1; }
done
[[ -f $baseline ]] || { echo "abi: no baseline $baseline: record one with scripts/abi-baseline.sh" >&2; exit 1; }

soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
recorded=$(sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$baseline")
if [[ $soname != "$recorded" ]]; then
    echo "abi: the library is $soname, the baseline records $recorded: the version moved, so the interface may"
    echo "abi: change. Record the new one with scripts/abi-baseline.sh and commit abi/libcorvela.abi."
    exit 0
fi

set +e
report=$(abidiff --no-show-locs --suppressions "$suppressions" "$baseline" "$library" 2>&1)
rc=$?
set -e
# abidiff's exit status is a bit set: 1 an error, 2 a usage error, 4 a change, 8 an incompatible change.
if ((rc & 3)); then
    echo "$report" >&2
    echo "abi: FAILED: abidiff could not compare $library with $baseline" >&2
    exit 1
fi
symbols=$(grep -c "<elf-symbol " "$baseline")
if ((rc == 0)); then
    echo "abi: $soname exports the $symbols symbols of abi/libcorvela.abi"
    exit 0
fi
# The symbols named, readable.
echo "$report" | while IFS= read -r line; do
    if [[ $line =~ ^(\ *\[[ADC]\]\ )(_Z[^ ]*)(.*)$ ]]; then
        echo "${BASH_REMATCH[1]}$(c++filt "${BASH_REMATCH[2]}")${BASH_REMATCH[3]}"
    else
        echo "$line"
    fi
done
if ((rc & 8)); then
    echo "abi: FAILED: $soname lacks or changes symbols that $recorded exported (above, [D] and [C]): programs"
    echo "abi: built against it break. Keep them, or move the version (project() in CMakeLists.txt) and record"
    echo "abi: the new interface with scripts/abi-baseline.sh."
else
    echo "abi: FAILED: $soname exports symbols abi/libcorvela.abi does not record (above, [A]). That is compatible;"
    echo "abi: record them with scripts/abi-baseline.sh and commit abi/libcorvela.abi, so that taking them away"
    echo "abi: later is caught."
fi
exit 1
