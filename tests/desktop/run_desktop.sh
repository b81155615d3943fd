#!/usr/bin/env bash
# Runs the desktop tests on a private X display, once at each scale factor a desktop may
# have: the windows are read back from the display, as people see them.
#
# Usage: run_desktop.sh <corvela_desktop_tests> [scale factor ...]   (default: 1 1.25 1.5 2 3)
set -euo pipefail
tests=${1:?usage: run_desktop.sh <corvela_desktop_tests> [scale ...]}
shift
scales=("$@")
[[ ${#scales[@]} -gt 0 ]] || scales=(1 1.25 1.5 2 3)

# shellcheck source=../../scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
trap 'stop_pids $xvfb_pid' EXIT
# Large enough for the demo window at a scale factor of 3.
start_private_xvfb 1600x1400x24 || { echo "FAIL: no X server could be started" >&2; exit 1; }

status=0
for scale in "${scales[@]}"; do
    echo "==== QT_SCALE_FACTOR=$scale"
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$tests" || status=1
done
exit "$status"
