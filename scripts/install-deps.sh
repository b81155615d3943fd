#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only when some are
# missing, and generates the locales the tests use: on a machine that has them all this is
# one dpkg query, one locale listing and no network access.
set -euo pipefail

packages=(cmake ninja-build g++ qt6-base-dev libicu-dev fonts-dejavu-core fonts-noto-core fonts-droid-fallback xvfb xdotool
          libgtest-dev libgmock-dev libbenchmark-dev clang valgrind
          at-spi2-core dbus-x11 python3-pyatspi orca openbox
          qt6-tools-dev qt6-l10n-tools lintian pkgconf dpkg-dev abigail-tools locales
          adwaita-qt6 weston qt6-wayland
          qt6-declarative-dev qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
          qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qttest qml6-module-qtqml-workerscript)

# One query for all (what dpkg -s reads); a package it does not know is missing too.
declare -A state=()
while read -r name status; do
    state[$name]=$status
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [[ ${state[$p]:-} == installed ]] || missing+=("$p")
done
# The locales the tests run under (dates, translations), generated only when missing.
locales=(de_DE.UTF-8 en_US.UTF-8 ja_JP.UTF-8)
have=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | sed 's/utf-8/utf8/')
missing_locales=()
for l in "${locales[@]}"; do
    n=$(tr '[:upper:]' '[:lower:]' <<<"$l" | sed 's/utf-8/utf8/')
    grep -qxF "$n" <<<"$have" || missing_locales+=("$l")
done
[[ ${#missing[@]} -eq 0 && ${#missing_locales[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps: run as root to install: ${missing[*]} ${missing_locales[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y "${missing[@]}"
fi
if [[ ${#missing_locales[@]} -gt 0 ]]; then
    echo "Generating locales: ${missing_locales[*]}"
    for l in "${missing_locales[@]}"; do
        grep -qxF "$l UTF-8" /etc/locale.gen 2>/dev/null || echo "$l UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    done
    "${sudo[@]}" locale-gen
fi
