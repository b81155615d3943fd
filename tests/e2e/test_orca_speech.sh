#!/usr/bin/env bash
# What the Orca screen reader says of a program driven by keys, against a stored transcript
# of expected phrases (orca_speech.py plays it): a private X server with a window manager,
# a private D-Bus session whose accessibility bus starts on Orca's request, Orca with no
# speech server (nothing is voiced) and its debug log read.
#
# Usage: test_orca_speech.sh <program> <transcript> [heard-file]
# Exits 77 (skipped) when Orca is not installed; any other missing component fails the test
# (scripts/install-deps.sh installs them all).
set -euo pipefail

program=${1:?usage: test_orca_speech.sh <program> <transcript> [heard-file]}
transcript=${2:?usage: test_orca_speech.sh <program> <transcript> [heard-file]}
out=()
[[ -n ${3:-} ]] && out=("$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/xvfb.sh
source "$here/../../scripts/xvfb.sh"

if ! command -v orca >/dev/null; then
    echo "SKIP: orca is not installed (Debian package orca; scripts/install-deps.sh installs it)"
    exit 77
fi
py=/usr/bin/python3
require_session_tools Xvfb xdotool openbox dbus-run-session "$py"

work=$(mktemp -d)
wm_pid=""
# shellcheck disable=SC2086 # empty when not started
trap 'stop_pids $wm_pid "$xvfb_pid"; rm -rf "$work"' EXIT
start_xvfb_fd "$work" || { echo "FAIL: no X server could be started" >&2; exit 1; }
# Orca follows the active window: a window manager makes the program's window active.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!

run() { timeout 300 dbus-run-session -- "$py" "$here/orca_speech.py" "$program" "$transcript" "${out[@]}"; }
# Events cross three processes and two buses, on a machine that may be busy: a run that
# failed is run once more in a fresh session, and says so.
status=0
run || status=$?
if ((status != 0)) && kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "NOTE: the first run failed (status $status); running once more in a new session" >&2
    status=0
    run || status=$?
fi
exit "$status"
