#!/usr/bin/env bash
# Qt Designer with a form that holds a TCorvela, under a private X server, pictured in
# BUILD_DIR/designer-window.png. Needs designer (Debian: qt6-tools-dev-tools or designer-qt6),
# Xvfb, xdotool and a built tree (the plugin and corvela-grab).
#
#   scripts/designer-screenshot.sh [BUILD_DIR] [FORM.ui]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=$(realpath "${1:-build}")
form=$(realpath "${2:-tests/designer/corvela_form.ui}")
designer=$(command -v designer || echo /usr/lib/qt6/bin/designer)
[[ -x $designer ]] || { echo "designer-screenshot: no designer program" >&2; exit 1; }
cmake --build "$build" --target corvela_designer corvela-grab

source scripts/xvfb.sh
designer_pid=""
trap 'stop_pids $designer_pid $xvfb_pid' EXIT
start_private_xvfb || { echo "designer-screenshot: no X server could be started" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb QT_PLUGIN_PATH=$build/plugins
"$designer" "$form" >/dev/null 2>&1 &
designer_pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name 'Qt Designer' | head -n1) || true
[[ -n $wid ]] || { echo "designer-screenshot: no Designer window appeared" >&2; exit 1; }
xdotool windowsize "$wid" 1000 740 windowmove "$wid" 0 0
sleep 3 # the form and the widget box are shown after the main window
# The widget box filtered to the Corvela group; the control selected in the form, so the
# property editor shows its param properties (positions of Designer's default layout at this size).
xdotool mousemove --window "$wid" 128 91 click 1 type --delay 50 corvela
xdotool mousemove --window "$wid" 400 260 click 1 # an empty part of the tree in the form
xdotool mousemove --window "$wid" 694 305 click 1 type --delay 50 Param
sleep 1
"$build/tools/corvela-grab" -o "$build/designer-window.png"
echo "Designer pictured in $build/designer-window.png"
