#!/usr/bin/env bash
# The demo as a screen reader gets it: a private X server, a private D-Bus session with the
# accessibility bus, the demo with its bridge on, and an AT-SPI client (atspi_client.py)
# that reads every param's value and follows the focus and value changes of a keyboard
# edit, an undo and a host's write.
#
# Usage: test_demo_atspi.sh <tarnwick>. Every component is required: one that is missing
# fails the test (scripts/install-deps.sh installs them all).
set -euo pipefail

demo=${1:?usage: test_demo_atspi.sh <tarnwick>}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/xvfb.sh
source "$here/../../scripts/xvfb.sh"

# The system's Python: the client library is a Debian package installed for it.
py=/usr/bin/python3
missing=()
for tool in Xvfb xdotool dbus-run-session "$py"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -x /usr/libexec/at-spi-bus-launcher ]] || missing+=("at-spi2-core (/usr/libexec/at-spi-bus-launcher)")
"$py" -c 'import pyatspi' 2>/dev/null || missing+=("python3-pyatspi")
if ((${#missing[@]})); then
    echo "FAIL: missing: ${missing[*]} (bash scripts/install-deps.sh installs them)" >&2
    exit 1
fi

start_private_xvfb || { echo "FAIL: no X server could be started" >&2; exit 1; }
trap 'stop_pids "$xvfb_pid"' EXIT

# The session's bus starts the accessibility bus on the first client's request.
status=0
timeout 240 dbus-run-session -- "$py" "$here/atspi_client.py" "$demo" || status=$?
exit "$status"
