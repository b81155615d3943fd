#!/usr/bin/env bash
# The main job: build TCorvela and show it at work.
#   - When the demo program is built, run it: on this display when there is one, else
#     under a private Xvfb, saving a screenshot of its window.
#   - Until then, paint a sample caption with corvela-render.
# Either way the script ends by saying where the picture is (or when the window closed).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

bash scripts/install-deps.sh

build=${CORVELA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(corvela-render corvela-grab)
if ninja -C "$build" -t targets all 2>/dev/null | grep -q '^tarnwick:'; then
    targets+=(tarnwick)
fi
cmake --build "$build" --target "${targets[@]}"

demo=$build/demo/tarnwick

render_sample() {
    local out=$root/$build/sample-caption.png
    "$build/tools/corvela-render" --width 360 --height 110 --size 10 -o "$out" \
        '<B>Computer supplies</B><BR>'\
'Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">IBM</A></U><BR>'\
'CPU : <U><A href="cpu">Pentium 750</A></U> <I>(a click changes it)</I><BR>'\
'<FONT color="clRed">Order date</FONT> : <U><A href="date" class="DATE">17/07/2001</A></U>, '\
'<SH>shadow</SH>, x<SUP>2</SUP>, H<SUB>2</SUB>O'
    echo "Sample caption rendered to $out"
}

# The demo window under a private X server: start it, wait for the window, grab it.
source scripts/xvfb.sh
demo_pid=""
stop_background() {
    # shellcheck disable=SC2086 # empty when not started
    stop_pids $demo_pid $xvfb_pid
    demo_pid="" xvfb_pid=""
}
screenshot_demo() {
    local out=$root/$build/demo-window.png wid
    trap stop_background EXIT
    if ! start_private_xvfb; then
        echo "demo: no X server could be started" >&2
        exit 1
    fi
    export QT_QPA_PLATFORM=xcb
    "$demo" >/dev/null &
    demo_pid=$!
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'TCorvela demo' | head -n1) || true
    if [[ -z $wid ]]; then
        echo "demo: the demo window did not appear on the virtual display" >&2
        exit 1
    fi
    sleep 1 # first paint
    "$build/tools/corvela-grab" --window "$wid" -o "$out"
    stop_background
    echo "No display here: the demo ran under Xvfb; its window is pictured in $out"
}

if [[ -x $demo ]]; then
    if [[ -n ${DISPLAY:-} ]]; then
        echo "Running the demo; close its window to finish."
        "$demo"
    else
        screenshot_demo
    fi
else
    render_sample
fi
