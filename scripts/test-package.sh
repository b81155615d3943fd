#!/usr/bin/env bash
# The package as a user gets it: installs a built tree into a staging folder (DESTDIR),
# builds the consumer project examples/ against it with only CMAKE_PREFIX_PATH set, runs
# its programs offscreen and compares what they print; then makes the Debian package
# with cpack and checks what it holds. Exits non-zero on the first thing that is wrong.
#
#   scripts/test-package.sh [BUILD_DIR]     (default: build, configured and built)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
build=$(realpath "${1:-build}")
[[ -f $build/CMakeCache.txt ]] || { echo "test-package: $build is not a configured build tree" >&2; exit 1; }

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
stage=$(mktemp -d "${TMPDIR:-/tmp}/corvela-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
prefix=$stage/root/usr

fail() {
    echo "test-package: FAILED: $*" >&2
    exit 1
}

# expect NAME EXPECTED ACTUAL: the program printed exactly what it must.
expect() {
    if [[ $2 != "$3" ]]; then
        echo "--- expected from $1:" >&2
        echo "$2" >&2
        echo "--- got:" >&2
        echo "$3" >&2
        fail "$1 printed something else"
    fi
    echo "ok: $1"
}

echo "==== install into a staging folder"
cmake --build "$build" --target corvela_control corvela-render
DESTDIR=$stage/root cmake --install "$build" --prefix /usr >"$stage/install.log"
[[ -f $prefix/lib/cmake/Corvela/CorvelaConfigVersion.cmake ]] || fail "no CMake package installed"

echo "==== consumer project examples/ against the staged package"
cmake -S "$root/examples" -B "$stage/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$stage/configure.log" ||
    { cat "$stage/configure.log"; fail "examples/ does not configure against the package"; }
found=$(sed -n 's/^Corvela_DIR:PATH=//p' "$stage/consumer/CMakeCache.txt")
[[ $found == "$prefix/lib/cmake/Corvela" ]] || fail "the package was found in $found, not in the staging folder"
cmake --build "$stage/consumer" -j "$(nproc 2>/dev/null || echo 2)" ||
    fail "examples/ does not build against the package (or an installed header does not compile alone)"

expect package_check "$(cat <<'OUT'
delegate param mm: IBM
delegate set mm: yes
model caption: Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">A&amp;B</A>
params painted: yes
list opens: yes
changed row 0 mm: A&amp;B -> Dell
model caption: Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">Dell</A>
control param users: 12
OUT
)" "$("$stage/consumer/package_check" 2>/dev/null)"
expect "order_tree --check" "brand = IBM" "$("$stage/consumer/order_tree" --check 2>/dev/null)"

echo "==== Debian package"
(cd "$build" && cpack -G DEB -B "$stage/deb" >"$stage/cpack.log") || { cat "$stage/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$stage"/deb/*.deb)
[[ $(dpkg-deb -f "$deb" Package) == libcorvela-dev ]] || fail "the package is not named libcorvela-dev"
contents=$(dpkg-deb -c "$deb")
for f in usr/lib/cmake/Corvela/CorvelaConfig.cmake usr/lib/libcorvela_control.a usr/bin/corvela-render \
         usr/include/Corvela/corvela/delegate/markup_delegate.h usr/include/Corvela/corvela/control/corvela.h; do
    grep -qE " \./${f}\$" <<<"$contents" || fail "$(basename "$deb") lacks /$f"
done
echo "ok: $(basename "$deb")"
echo "package: all checks passed"
