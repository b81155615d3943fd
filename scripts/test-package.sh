#!/usr/bin/env bash
# The packages as a user gets them: makes the Debian packages of a built tree with cpack (the
# library, -dev, the tools, and the QML module when the tree builds it), checks them with
# lintian (no errors) and what they hold, installs them with dpkg into
# a staging folder (its own dpkg database, a copy of the system's, so their dependencies are
# checked against what this machine has), then builds the consumer project examples/ against
# them with find_package (shared, then static) and with pkg-config alone, runs the programs
# offscreen (in English and in German) and compares what they print; every installed header
# compiles as C++17 with QT_NO_KEYWORDS from pkg-config's flags alone; an install into a prefix
# with a blank builds and runs the same way; a QML program loads the installed QML module;
# removing the packages (the QML module first) leaves nothing behind.
# Exits non-zero on the first thing that is wrong.
#
#   scripts/test-package.sh [BUILD_DIR]     (default: build, configured with
#                                            BUILD_SHARED_LIBS=ON and built)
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

grep -qiE '^BUILD_SHARED_LIBS:[A-Z]*=(ON|1|TRUE|YES)$' "$build/CMakeCache.txt" ||
    fail "$build is not configured with BUILD_SHARED_LIBS=ON: no runtime library package"
# The release the tree builds: the runtime package and the SONAME carry its version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $version =~ ^[0-9]+\.[0-9]+$ ]] || fail "$build has no MAJOR.MINOR project version (found '$version')"
runtime=libcorvela$version
soname=libcorvela.so.$version
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=$prefix/lib/$multiarch
jobs=$(nproc 2>/dev/null || echo 2)
jobs=$((jobs > 2 ? 2 : jobs))
# The QML module is packaged when the tree builds it.
qml_package=
if grep -qE '^CORVELA_BUILD_QUICK:BOOL=ON$' "$build/CMakeCache.txt" &&
    grep -qE '^CORVELA_PACKAGE_QML:BOOL=ON$' "$build/CMakeCache.txt"; then
    qml_package=qml6-module-corvela
fi

echo "==== as a dependency: add_subdirectory and FetchContent build the libraries alone"
# dependency_steps NAME CMAKE-OPTIONS...: configures tests/consumer/ so, and checks what a build
# would do: the three libraries and the program, no tests, benchmarks, tools or demo.
dependency_steps() {
    local name=$1 dir=$stage/dependency-$1
    shift
    cmake -S "$root/tests/consumer" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$dir.log" 2>&1 ||
        { cat "$dir.log"; fail "tests/consumer/ does not configure with $name"; }
    local plan steps
    plan=$(ninja -C "$dir" -t commands consumer) # every command a build of the program runs
    steps=$(wc -l <<<"$plan")
    [[ -z $(ninja -C "$dir" -t targets all | grep -E '(gtest|_tests|bench|fuzz|tarnwick|corvela-render|corvela_designer|png_probe)[^:]*:') ]] ||
        fail "$name defines more than the libraries"
    grep -q "libcorvela_control.a" <<<"$plan" || fail "$name does not build the libraries"
    echo "ok: $name: $steps build steps, the libraries and the program only"
}
dependency_steps add_subdirectory -DCORVELA_SOURCE="$root"
if git -C "$root" rev-parse -q --verify HEAD >/dev/null; then
    dependency_steps FetchContent -DCORVELA_SOURCE="$root" -DCORVELA_GIT_TAG="$(git -C "$root" rev-parse HEAD)"
fi

echo "==== Debian packages"
cmake --build "$build" --target corvela corvela-render corvela_designer ${qml_package:+corvela_quick}
(cd "$build" && cpack -G DEB -B "$stage/deb" >"$stage/cpack.log") || { cat "$stage/cpack.log"; fail "cpack -G DEB"; }
declare -A deb=()
for f in "$stage"/deb/*.deb; do deb[$(dpkg-deb -f "$f" Package)]=$f; done
for p in $runtime libcorvela-dev corvela-tools $qml_package; do
    [[ -n ${deb[$p]:-} ]] || fail "no package $p among: $(ls "$stage/deb")"
done
# has PACKAGE PATH...: the package holds these files (or links).
has() {
    local p=$1 contents
    shift
    contents=$(dpkg-deb -c "${deb[$p]}")
    for f in "$@"; do
        grep -qE " \./${f}( -> .*)?\$" <<<"$contents" || fail "$p lacks /$f"
    done
}
has "$runtime" "usr/lib/$multiarch/$soname.0" "usr/lib/$multiarch/$soname" \
    usr/share/corvela/translations/corvela_de.qm usr/share/doc/$runtime/copyright \
    usr/share/doc/$runtime/changelog.gz
has libcorvela-dev "usr/lib/$multiarch/libcorvela.so" "usr/lib/$multiarch/libcorvela_control.a" \
    "usr/lib/$multiarch/cmake/Corvela/CorvelaConfig.cmake" "usr/lib/$multiarch/pkgconfig/corvela.pc" \
    "usr/lib/$multiarch/qt6/plugins/designer/libcorvela_designer.so" \
    usr/include/corvela/control/corvela.h usr/include/corvela/corvela_export.h \
    usr/include/corvela/platform/text/strings.h usr/include/corvela/markup/caption.h \
    usr/include/corvela/control/param_encoding.h usr/include/corvela/editors/editor_registry.h \
    usr/include/corvela/control/param_activation.h
# The renderer and the kept layouts are internal: not installed.
dev_contents=$(dpkg-deb -c "${deb[libcorvela-dev]}")
for f in markup/render.h markup/caption_layout.h markup/caption_paint.h markup/markup_layout.h markup/markup_text.h; do
    ! grep -qE " \./usr/include/corvela/$f\$" <<<"$dev_contents" || fail "libcorvela-dev installs the internal header corvela/$f"
done
has corvela-tools usr/bin/corvela-render usr/share/man/man1/corvela-render.1.gz
qmldir=usr/lib/$multiarch/qt6/qml/Corvela
if [[ -n $qml_package ]]; then
    # The plugin with its qmldir and type description, where Qt looks for QML modules; the
    # QML files are inside the plugin. It needs the library and what it imports.
    has $qml_package "$qmldir/libcorvela_quick.so" "$qmldir/qmldir" "$qmldir/corvela_quick.qmltypes" \
        usr/share/doc/$qml_package/copyright
    depends=$(dpkg-deb -f "${deb[$qml_package]}" Depends)
    grep -q "$runtime (= " <<<"$depends" || fail "$qml_package does not depend on $runtime"
    grep -q "qml6-module-qtquick-controls" <<<"$depends" || fail "$qml_package does not depend on Qt Quick Controls"
    ! grep -qE " \./usr/lib/$multiarch/qt6/qml/Corvela/" <<<"$dev_contents" || fail "libcorvela-dev holds the QML module"
fi
# One root for the headers: nothing but corvela/ in the include folder.
[[ -z $(dpkg-deb -c "${deb[libcorvela-dev]}" | awk '{print $6}' | grep -E '^\./usr/include/[^/]+/$' | grep -vx './usr/include/corvela/') ]] ||
    fail "libcorvela-dev installs headers beside /usr/include/corvela"
# Every licence says what LICENSE says.
for p in "${!deb[@]}"; do
    dpkg-deb --fsys-tarfile "${deb[$p]}" | tar -xO "./usr/share/doc/$p/copyright" >"$stage/copyright.$p"
    diff <(grep -vE '^(MIT License|Copyright .*)?$' "$root/LICENSE") \
        <(sed -n '/^License: MIT$/,$p' "$stage/copyright.$p" | tail -n +2 | grep -vx ' \.' | sed 's/^ //') >/dev/null ||
        fail "the copyright file of $p does not hold the licence of LICENSE"
    grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$root/LICENSE")" "$stage/copyright.$p" || fail "$p names another copyright holder"
done
dpkg-deb -f "${deb[libcorvela-dev]}" Depends | grep -q "$runtime (= " || fail "libcorvela-dev does not depend on $runtime"
# What corvela.pc and the CMake package ask for is there once -dev is installed.
dpkg-deb -f "${deb[libcorvela-dev]}" Depends | grep -q "libicu-dev" || fail "libcorvela-dev does not depend on libicu-dev"
dpkg-deb -f "${deb[$runtime]}" Depends | grep -q "libqt6widgets6" || fail "$runtime does not depend on Qt Widgets"
# The runtime package: a symbols file, the ldconfig trigger, and no maintainer scripts (a
# postrm keeps a removed package in state "rc").
control=$(dpkg-deb --ctrl-tarfile "${deb[$runtime]}" | tar -t)
grep -qx './symbols' <<<"$control" || fail "$runtime has no symbols file"
grep -qx './triggers' <<<"$control" || fail "$runtime has no ldconfig trigger"
! grep -qE '^\./(preinst|postinst|prerm|postrm)$' <<<"$control" || fail "$runtime has maintainer scripts"
echo "ok: $(cd "$stage/deb" && echo *.deb)"

if command -v lintian >/dev/null; then
    # What a Debian maintainer would have to fix: any error or warning, pedantic tags included.
    lintian --pedantic --fail-on error,warning "${deb[@]}" >"$stage/lintian.log" 2>&1 ||
        { cat "$stage/lintian.log"; fail "lintian --pedantic reports errors or warnings"; }
    grep -E '^[EWP]:' "$stage/lintian.log" || true
    echo "ok: lintian --pedantic, no errors, warnings or pedantic tags"
else
    echo "test-package: lintian is not installed, the packages are not checked with it" >&2
fi

echo "==== dpkg -i into a staging folder"
# dpkg's own database for the staging folder, starting as the system's: the packages'
# dependencies must be met by what is installed here, nothing is forced.
admin=$stage/dpkg
mkdir -p "$admin/updates" "$admin/info" "$stage/root"
cp /var/lib/dpkg/status "$admin/status"
: >"$admin/available"
dpkg --admindir="$admin" --instdir="$stage/root" --force-not-root --force-script-chrootless --no-triggers \
    --log=/dev/null -i "${deb[@]}" >"$stage/dpkg.log" 2>&1 || { cat "$stage/dpkg.log"; fail "dpkg -i"; }
[[ $(objdump -p "$libdir/$soname.0" | awk '$1 == "SONAME" {print $2}') == "$soname" ]] ||
    fail "$soname.0 has no SONAME $soname"
echo "ok: installed; $soname, $(nm -D --defined-only "$libdir/$soname.0" | wc -l) dynamic symbols defined"
# The library as shipped (stripped) exports what the ABI baseline records.
bash "$root/scripts/abi-check.sh" "$libdir/$soname.0" || fail "the installed $soname differs from abi/libcorvela.abi"
export LD_LIBRARY_PATH=$libdir
# The programs run in English unless a check asks for German.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# check_programs DIR: the example programs of DIR print what they must, linked to the staged
# shared library when they use it.
check_programs() {
    expect package_check "$(cat <<'OUT'
delegate param mm: IBM
delegate set mm: yes
model caption: Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">A&amp;B</A>
params painted: yes
caption text: Brand : new IBM
caption anchor: 0 mm
caption painted: yes
list opens: yes
changed row 0 mm: A&B -> Dell
model caption: Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">Dell</A>
control param users: 12
undo: Change Users to 13
error: 'many' is not a valid integer value
error: An event handler failed.
OUT
)" "$("$1/package_check" 2>/dev/null)"
    expect "order_tree --check" "brand = IBM" "$("$1/order_tree" --check 2>/dev/null)"
}
# check_german PROGRAM: under a German locale its library messages are German, from the
# translation installed beside the library it loaded.
check_german() {
    expect "$(basename "$1") in German" "$(cat <<'OUT'
undo: Users auf 13 ändern
error: 'many' ist kein gültiger ganzzahliger Wert
error: Eine Ereignisbehandlung ist fehlgeschlagen.
OUT
)" "$(LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$1" 2>/dev/null | tail -n 3)"
}
# uses_shared PROGRAM: it loads the staged libcorvela.so.
uses_shared() {
    local libs
    libs=$(ldd "$1") # not piped into grep -q: with pipefail, an early exit of grep fails ldd
    grep -qF "$soname => $libdir/$soname " <<<"$libs" ||
        fail "$(basename "$1") does not use the staged libcorvela.so"
}

if [[ -n $qml_package ]]; then
    echo "==== a QML program imports Corvela from $qml_package"
    qmltestrunner=$(sed -n 's/^CORVELA_QMLTESTRUNNER:FILEPATH=//p' "$build/CMakeCache.txt")
    [[ -x $qmltestrunner ]] || fail "no qmltestrunner to load the QML module with (qml6-module-qttest)"
    uses_shared "$prefix/${qmldir#usr/}/libcorvela_quick.so"
    mkdir -p "$stage/qml"
    cat >"$stage/qml/tst_installed.qml" <<'QML'
import QtQuick
import QtTest
import Corvela

TestCase {
    name: "InstalledModule"
    when: windowShown
    width: 300; height: 60
    MarkupText {
        id: caption
        markup: 'Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A>'
        width: implicitWidth; height: implicitHeight
    }
    function test_caption() {
        compare(caption.plainText, "Brand : IBM")
        compare(caption.paramCount, 1)
        const r = caption.paramRect("mm")
        verify(r.width > 0)
        compare(caption.paramAt(r.x + r.width / 2, r.y + r.height / 2), "mm")
        verify(caption.setParam("mm", "Dell"))
        compare(caption.param("mm"), "Dell")
    }
}
QML
    # Only the staged module: the build tree's is not on the import path.
    QT_QUICK_BACKEND=software QML2_IMPORT_PATH= QML_IMPORT_PATH= \
        "$qmltestrunner" -import "$prefix/${qmldir#usr/}/.." -input "$stage/qml/tst_installed.qml" \
        >"$stage/qml.log" 2>&1 || { cat "$stage/qml.log"; fail "a QML program does not load the installed module"; }
    grep -q "^PASS   : qmltestrunner::InstalledModule::test_caption()" "$stage/qml.log" ||
        { cat "$stage/qml.log"; fail "the QML program did not run its test"; }
    echo "ok: import Corvela from $prefix/${qmldir#usr/}"
fi

echo "==== examples/ with find_package (the shared library)"
cmake -S "$root/examples" -B "$stage/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$stage/configure.log" ||
    { cat "$stage/configure.log"; fail "examples/ does not configure against the package"; }
found=$(sed -n 's/^Corvela_DIR:PATH=//p' "$stage/consumer/CMakeCache.txt")
[[ $found == "$libdir/cmake/Corvela" ]] || fail "the package was found in $found, not in the staging folder"
cmake --build "$stage/consumer" -j "$jobs" ||
    fail "examples/ does not build against the package (or an installed header does not compile alone)"
uses_shared "$stage/consumer/package_check"
check_programs "$stage/consumer"
check_german "$stage/consumer/package_check"

echo "==== examples/ with find_package and CORVELA_STATIC=ON (the static libraries)"
cmake -S "$root/examples" -B "$stage/consumer-static" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCORVELA_STATIC=ON \
    >"$stage/configure-static.log" || { cat "$stage/configure-static.log"; fail "examples/ static does not configure"; }
cmake --build "$stage/consumer-static" -j "$jobs" --target package_check order_tree || fail "examples/ static does not build"
[[ $(ldd "$stage/consumer-static/package_check") != *libcorvela* ]] || fail "the static package_check uses libcorvela.so"
check_programs "$stage/consumer-static"
# A static program is not beside the library: it finds the translation in the data folders.
XDG_DATA_DIRS=$prefix/share check_german "$stage/consumer-static/package_check"

echo "==== examples/ with pkg-config alone"
# Debian's Qt is built with reduced relocations: its programs compile with -fPIC (Qt's CMake
# package adds it; lintian forbids it in a .pc file): built as a plain position-independent
# executable, package_check never sees the delegate's value change.
export PKG_CONFIG_PATH=$libdir/pkgconfig
flags=$(pkg-config --cflags --libs corvela) || fail "pkg-config does not know corvela"
mkdir -p "$stage/pc"
for program in package_check order_tree; do
    # shellcheck disable=SC2086 # the flags are words
    g++ -fPIC -o "$stage/pc/$program" "$root/examples/$program.cpp" $flags || fail "$program does not build with pkg-config"
done
uses_shared "$stage/pc/package_check"
check_programs "$stage/pc"
# shellcheck disable=SC2086
g++ -fPIC -o "$stage/pc/consumer" "$root/tests/consumer/main.cpp" $flags || fail "tests/consumer/main.cpp does not build with pkg-config"
expect "consumer (a child in a layout)" "Dell laid out" "$("$stage/pc/consumer" 2>/dev/null)"

echo "==== every installed header as C++17 with QT_NO_KEYWORDS, pkg-config's flags alone"
find "$prefix/include/corvela" -name '*.h' | sort | sed "s|^$prefix/include/|#include <|; s|\$|>|" >"$stage/all_headers.cpp"
# shellcheck disable=SC2046 # the flags are words
g++ -std=c++17 -DQT_NO_KEYWORDS -Wall -Wextra -Werror -fPIC -c -o "$stage/pc/all_headers.o" "$stage/all_headers.cpp" \
    $(pkg-config --cflags corvela) || fail "the installed headers do not compile as C++17 with QT_NO_KEYWORDS"
[[ $(pkg-config --cflags corvela) != *-std=* ]] || fail "corvela.pc forces a language standard"
echo "ok: $(grep -c '^#include' "$stage/all_headers.cpp") headers"

echo "==== cmake --install into a prefix with a blank: the documented pkg-config line, find_package"
blank="$stage/with blank/usr"
for component in runtime dev; do
    cmake --install "$build" --prefix "$blank" --component "$component" >/dev/null || fail "cmake --install --component $component"
done
mkdir -p "$stage/blank"
(
    export PKG_CONFIG_PATH="$blank/lib/$multiarch/pkgconfig" LD_LIBRARY_PATH="$blank/lib/$multiarch"
    cd "$stage/blank"
    cp "$root/examples/package_check.cpp" main.cpp
    # The line of docs/api.md: pkg-config escapes the blank for the shell, which eval reads.
    eval g++ -fPIC -o app main.cpp "$(pkg-config --cflags --libs corvela)" || fail "the documented pkg-config line fails with a blank in the prefix"
    libs=$(ldd ./app)
    grep -qF "$soname => $blank/lib/$multiarch/$soname " <<<"$libs" ||
        fail "the program does not use the library of the prefix with a blank"
    check_german "$stage/blank/app"
) || exit 1
cmake -S "$root/examples" -B "$stage/consumer-blank" -G Ninja -DCMAKE_PREFIX_PATH="$blank" >"$stage/configure-blank.log" ||
    { cat "$stage/configure-blank.log"; fail "examples/ does not configure against the prefix with a blank"; }
cmake --build "$stage/consumer-blank" -j "$jobs" --target package_check >/dev/null ||
    fail "examples/ does not build against the prefix with a blank"
LD_LIBRARY_PATH="$blank/lib/$multiarch" check_german "$stage/consumer-blank/package_check"

echo "==== dpkg -r: nothing is left behind"
if [[ -n $qml_package ]]; then
    # The QML module first: it depends on the library.
    dpkg --admindir="$admin" --instdir="$stage/root" --force-not-root --force-script-chrootless --no-triggers \
        --log=/dev/null -r $qml_package >"$stage/dpkg-r.log" 2>&1 || { cat "$stage/dpkg-r.log"; fail "dpkg -r $qml_package"; }
    [[ ! -e $prefix/${qmldir#usr/} ]] || fail "removing $qml_package leaves $prefix/${qmldir#usr/}"
fi
dpkg --admindir="$admin" --instdir="$stage/root" --force-not-root --force-script-chrootless --no-triggers \
    --log=/dev/null -r libcorvela-dev corvela-tools "$runtime" >"$stage/dpkg-r.log" 2>&1 || { cat "$stage/dpkg-r.log"; fail "dpkg -r"; }
for p in $runtime libcorvela-dev corvela-tools $qml_package; do
    state=$(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [[ -z $state || $state == un* ]] || fail "$p is in state '$state' after its removal"
done
echo "ok: removed, none in state rc"
echo "package: all checks passed"
