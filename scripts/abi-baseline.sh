#!/usr/bin/env bash
# Records the exported symbols of libcorvela.so as the ABI baseline abi/libcorvela.abi, which
# the test abi_baseline (scripts/abi-check.sh) compares every build with. Run it when the
# interface changes on purpose: symbols added, or a new minor version. Configures BUILD_DIR
# (default build-abi) as a shared Release build when it is not one yet, and builds the library.
#
#   scripts/abi-baseline.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build-abi}
command -v abidw >/dev/null || { echo "abi-baseline: abidw is not installed (abigail-tools)" >&2; exit 1; }
if ! grep -qiE '^BUILD_SHARED_LIBS:[A-Z]*=(ON|1|TRUE|YES)$' "$build/CMakeCache.txt" 2>/dev/null; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON >/dev/null
fi
cmake --build "$build" --target corvela
library=$(readlink -f "$build/libcorvela.so") # the namelink names the library just built
[[ -n $library ]] || { echo "abi-baseline: no libcorvela.so.X.Y.Z in $build" >&2; exit 1; }
abidw --no-corpus-path --no-show-locs --suppressions abi/corvela.suppr "$library" >abi/libcorvela.abi.new
mv abi/libcorvela.abi.new abi/libcorvela.abi
echo "abi-baseline: abi/libcorvela.abi records $(grep -c '<elf-symbol ' abi/libcorvela.abi) symbols of $(basename "$library")"
