#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only when some are
# missing: on a machine that has them all this is one dpkg query and no network access.
set -euo pipefail

packages=(cmake ninja-build g++ qt6-base-dev libicu-dev fonts-dejavu-core fonts-noto-core xvfb xdotool
          libgtest-dev libgmock-dev libbenchmark-dev clang valgrind
          at-spi2-core dbus-x11 python3-pyatspi orca openbox
          qt6-tools-dev qt6-l10n-tools lintian pkgconf dpkg-dev)

# One query for all (what dpkg -s reads); a package it does not know is missing too.
declare -A state=()
while read -r name status; do
    state[$name]=$status
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [[ ${state[$p]:-} == installed ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps: run as root to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y "${missing[@]}"
