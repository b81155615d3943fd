# What the scripts that drive the real demo window share (sourced, not run): a private
# Xvfb, the demo started with its state report, cleaning up, failing with what the demo
# showed, waiting, and reading the state file (its format is in demo/tarnwick.cpp).
#
# Sourcing it exits 77 (skipped) when Xvfb or xdotool is missing.
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

# shellcheck source=../../scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

work=$(mktemp -d)
state=$work/state
demo_pid=""
cleanup() {
    # shellcheck disable=SC2086 # empty when not started
    stop_pids $demo_pid $xvfb_pid
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "FAIL: $*" >&2
    if [[ -f $state ]]; then
        echo "--- what the demo shows:" >&2
        cat "$state" >&2
    fi
    if [[ -s $work/demo.log ]]; then
        echo "--- demo output:" >&2
        cat "$work/demo.log" >&2
    fi
    exit 1
}

# Polls until the command succeeds (10 s at most).
wait_for() {
    local what=$1
    shift
    for _ in $(seq 100); do
        "$@" && return 0
        [[ -z $demo_pid ]] || kill -0 "$demo_pid" 2>/dev/null || fail "the demo exited while waiting: $what"
        sleep 0.1
    done
    fail "$what"
}

# ---- a display of our own
start_xvfb() { start_private_xvfb || fail "no X server could be started"; }

# ---- the demo, reporting what it shows into $state; $wid is its window
start_demo() {
    export QT_QPA_PLATFORM=xcb
    CORVELA_DEMO_STATE=$state "$1" >"$work/demo.log" 2>&1 &
    demo_pid=$!
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'TCorvela demo' | head -n1) || true
    [[ -n $wid ]] || fail "the demo window did not appear"
    xdotool windowraise "$wid"
    timeout 10 xdotool windowfocus --sync "$wid" || fail "the demo window does not take the focus"
}

# ---- reading the state file
has() { [[ -f $state ]] && grep -Fqx -- "$1" "$state"; }
lacks() { [[ -f $state ]] && ! grep -q -- "^$1 " "$state"; }
# "x y" of the centre of the first record that starts with the given words (the rectangle
# follows them).
centre_of() {
    awk -v key="$1" 'index($0, key " ") == 1 {
        split(substr($0, length(key) + 2), r, " ")
        print int(r[1] + r[3] / 2), int(r[2] + r[4] / 2); exit }' "$state"
}
field() { awk -v key="$1" -v i="$2" 'index($0, key " ") == 1 { split(substr($0, length(key) + 2), r, " "); print r[i]; exit }' "$state"; }

click_at() { xdotool mousemove --sync $1 click 1; }
