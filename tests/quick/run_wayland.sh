#!/usr/bin/env bash
# A Qt Quick test program on a Wayland compositor: weston with a seat (its X11 backend in a
# private Xvfb: Qt's text fields need the seat's input device) on a runtime directory of its
# own, the program with QT_QPA_PLATFORM=wayland and the software scene graph. Exits with the
# program's status; 1 when weston or Xvfb is missing or does not start.
#
# Usage: run_wayland.sh <program> [arguments...]
set -euo pipefail
program=${1:?usage: run_wayland.sh <program> [arguments...]}
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/xvfb.sh
source "$here/../../scripts/xvfb.sh"
for tool in weston Xvfb; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
weston_pid="" xvfb_pid=""
cleanup() {
    # shellcheck disable=SC2086 # empty when not started
    stop_pids $weston_pid $xvfb_pid
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb_fd "$work" || { echo "FAIL: no X server could be started" >&2; exit 1; }
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --no-config --backend=x11-backend.so --use-pixman --socket=corvela-quick-wl --width=1000 --height=740 \
    --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [[ -S $XDG_RUNTIME_DIR/corvela-quick-wl ]] && break
    kill -0 "$weston_pid" 2>/dev/null || { cat "$work/weston.log" >&2; echo "FAIL: weston did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -S $XDG_RUNTIME_DIR/corvela-quick-wl ]] || { cat "$work/weston.log" >&2; echo "FAIL: no Wayland socket" >&2; exit 1; }
WAYLAND_DISPLAY=corvela-quick-wl QT_QPA_PLATFORM=wayland QT_QUICK_BACKEND=software LC_ALL=C LANG=C \
    timeout 120 "$program" "$@"
