#!/usr/bin/env bash
# The demo as a screen reader gets it: a private X server, a private D-Bus session with the
# accessibility bus, the demo with its bridge on, and an AT-SPI client (atspi_client.py)
# that reads every param's value and follows the focus and value changes of a keyboard
# edit, an undo and a host's write.
#
# Usage: test_demo_atspi.sh <tarnwick> [client]: the client (atspi_client.py by default) is
# handed the program; atspi_views_client.py reads examples/param_views. Every component is required: one that is missing
# fails the test (scripts/install-deps.sh installs them all).
set -euo pipefail

demo=${1:?usage: test_demo_atspi.sh <tarnwick> [client]}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
client=${2:-$here/atspi_client.py}
# shellcheck source=../../scripts/xvfb.sh
source "$here/../../scripts/xvfb.sh"

# The system's Python: the client library is a Debian package installed for it.
py=/usr/bin/python3
require_session_tools --pyatspi Xvfb xdotool dbus-run-session "$py"

work=$(mktemp -d)
trap 'stop_pids "$xvfb_pid"; rm -rf "$work"' EXIT
start_xvfb_fd "$work" || { echo "FAIL: no X server could be started" >&2; exit 1; }

# The session's bus starts the accessibility bus on the first client's request. Events
# cross three processes and two buses; a run that missed one is run once more in a fresh
# session, and says so.
status=0
timeout 240 dbus-run-session -- "$py" "$client" "$demo" || status=$?
if ((status != 0)) && kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "NOTE: the first run failed (status $status); running once more in a new session" >&2
    status=0
    timeout 240 dbus-run-session -- "$py" "$client" "$demo" || status=$?
fi
if ((status != 0)) && ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "FAIL: the X server on $DISPLAY (pid $xvfb_pid) is gone" >&2
fi
exit "$status"
