#!/usr/bin/env bash
# Random real input on the demo window under a private Xvfb: clicks on params, on the
# buttons and anywhere in the window, Enter, Escape, Tab, arrows and the other keys the
# tree and the editors know, and typing of names with "<", ">", "&" and quotes. After every
# step the demo must still run and every one of its eight params must be in its caption,
# readable: `<A href="id" ...>value</A>` with a value that holds no markup of its own. At the
# end the demo must still answer: its "Get customer name" button shows the name param.
# The demo's resident memory is sampled every 10 s; its output must hold no accessibility
# warning.
#
# With --atspi the demo runs with its accessibility bridge on, in a private D-Bus session
# with the accessibility bus, while an AT-SPI client (atspi_walker.py) reads every row and
# every param's name and value in a loop; every param must expose its value. A run of 10
# minutes or more also fails when the memory at minute 10 exceeds that at minute 5 by
# more than 2 MB (shorter runs report the figures only: the first minutes still warm up).
#
# Usage: soak_demo.sh [--atspi] <tarnwick> [seconds=60] [steps=100000] [seed=random]
# The run stops at whichever bound comes first. A failure names the seed and the step, and
# prints the last steps and what the demo showed. Exit 77 (skipped) when Xvfb or xdotool
# is missing; with --atspi a missing D-Bus or AT-SPI component fails the run.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
atspi=0
if [[ ${1:-} == --atspi ]]; then
    atspi=1
    shift
fi
demo=${1:?usage: soak_demo.sh [--atspi] <tarnwick> [seconds] [steps] [seed]}
seconds=${2:-60}
max_steps=${3:-100000}
seed=${4:-$((($$ + $(date +%s)) % 32768))}
py=/usr/bin/python3
if ((atspi)) && [[ -z ${CORVELA_SOAK_SESSION:-} ]]; then
    # shellcheck source=../../scripts/xvfb.sh
    source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
    require_session_tools --pyatspi dbus-run-session "$py"
    # The same run inside a session bus of its own, which starts the accessibility bus on
    # the first request; the seed is fixed here so that a failure names it.
    CORVELA_SOAK_SESSION=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" --atspi "$demo" "$seconds" "$max_steps" "$seed"
fi
# shellcheck source=x11_demo.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_demo.sh"
walker_pid=""
# shellcheck disable=SC2086 # empty when not started
trap 'stop_pids $walker_pid; cleanup' EXIT
start_xvfb
if ((atspi)); then
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
    unset NO_AT_BRIDGE
fi
start_demo "$demo"
if ((atspi)); then
    walked=$work/walked
    "$py" "$here/atspi_walker.py" "$(basename "$demo")" "$walked" >"$work/walker.log" 2>&1 &
    walker_pid=$!
fi
RANDOM=$seed

# The eight params: node index and href.
params=("1 case" "2 cpu" "3 keyb" "4 mm" "6 os" "8 name" "9 date" "10 drivers")
names=("Ann" "Tom & Jerry" "<b>bold</b>" "a > b" 'say "hi"' "it's" "&amp;" '</A><A href="x">' "&lt;" "")
keys=(Return Escape Tab shift+Tab Down Up space F2 alt+Down Home End minus plus Left Right a)

history=()
step=0
soak_fail() {
    echo "seed $seed, step $step; the last steps:" >&2
    printf '  %s\n' "${history[@]: -15}" >&2
    fail "$@"
}

# Every param present with a value that is text only: no tag characters, no quote, and
# "&" only as one of the four entities the control writes.
params_sound() {
    awk -v list="${params[*]}" '
        BEGIN { n = split(list, p, " "); for (i = 1; i < n; i += 2) want[p[i]] = p[i + 1] }
        $1 == "node" && ($2 in want) {
            caption = substr($0, length($1 " " $2 " ") + 1)
            key = "<A href=\"" want[$2] "\""
            at = index(caption, key)
            if (!at) { print "node " $2 ": param " want[$2] " is gone: " caption; bad = 1; next }
            rest = substr(caption, at + length(key))
            gt = index(rest, ">"); rest = substr(rest, gt + 1)
            end = index(toupper(rest), "</A>")
            if (!gt || !end) { print "node " $2 ": param " want[$2] " is not closed: " caption; bad = 1; next }
            value = substr(rest, 1, end - 1)
            plain = value; gsub(/&(amp|lt|gt|quot);/, "", plain)
            if (plain ~ /[<>"&]/) { print "node " $2 ": param " want[$2] " holds markup: " value; bad = 1 }
            seen[$2] = 1
        }
        END {
            for (k in want) if (!(k in seen)) { print "node " k " is missing"; bad = 1 }
            exit bad
        }' "$state"
}

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$demo_pid/status" 2>/dev/null || echo "?"; }

# A random point of the window, or of a record's rectangle.
random_in() { # x y w h
    echo "$(($1 + RANDOM % ($3 > 0 ? $3 : 1))) $(($2 + RANDOM % ($4 > 0 ? $4 : 1)))"
}
record_rect() { awk -v key="$1" 'index($0, key " ") == 1 { split(substr($0, length(key) + 2), r, " "); print r[1], r[2], r[3], r[4]; exit }' "$state"; }

act() {
    local roll=$((RANDOM % 100)) what rect
    if ((roll < 30)); then
        local p=${params[RANDOM % ${#params[@]}]}
        rect=$(record_rect "param $p")
        [[ -n $rect ]] || { act_key; return; }
        what="click param $p"
        # shellcheck disable=SC2086
        xdotool mousemove --sync $(random_in $rect) click 1
    elif ((roll < 40)); then
        read -r wx wy ww wh < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '
            /^X=/ { x = $2 } /^Y=/ { y = $2 } /^WIDTH=/ { w = $2 } /^HEIGHT=/ { h = $2 } END { print x, y, w, h }')
        what="click somewhere"
        # shellcheck disable=SC2086
        xdotool mousemove --sync $(random_in "$wx" "$wy" "$ww" "$wh") click 1
    elif ((roll < 46)) && rect=$(record_rect "item $((RANDOM % 7))") && [[ -n $rect ]]; then
        what="click a list item"
        # shellcheck disable=SC2086
        xdotool mousemove --sync $(random_in $rect) click 1
    elif ((roll < 50)); then
        local b=Button$((RANDOM % 2 + 1))
        rect=$(record_rect "button $b")
        what="click $b"
        # shellcheck disable=SC2086
        [[ -z $rect ]] || xdotool mousemove --sync $(random_in $rect) click 1
    elif ((roll < 62)); then
        local text=${names[RANDOM % ${#names[@]}]}
        what="type '$text'"
        xdotool type --delay 5 -- "$text"
    else
        act_key
        return
    fi
    history+=("$what")
}
act_key() {
    local k=${keys[RANDOM % ${#keys[@]}]}
    history+=("key $k")
    xdotool key --clearmodifiers "$k"
}

wait_for "the demo wrote no param places" grep -q '^param 10 drivers ' "$state"
rss_start=$(rss_kb)
echo "soak: seed $seed, at most $seconds s and $max_steps steps$( ((atspi)) && echo ", AT-SPI client walking")"
# rss[t] is the resident memory in kB at t seconds, every 10 s.
declare -A rss=()
sample_rss() {
    local t=$((SECONDS / 10 * 10))
    [[ -n ${rss[$t]:-} ]] && return
    rss[$t]=$(rss_kb)
    echo "rss ${t}s ${rss[$t]} kB"
}
SECONDS=0
while ((SECONDS < seconds && step < max_steps)); do
    sample_rss
    step=$((step + 1))
    act
    sleep 0.05
    kill -0 "$demo_pid" 2>/dev/null || soak_fail "the demo is gone after: ${history[-1]}"
    problems=$(params_sound) || soak_fail "after ${history[-1]}:
$problems"
done

# Still answering: whatever is open closes on Escape, and the button reads the name.
for _ in 1 2 3; do
    xdotool key Escape
    sleep 0.2
done
decoded_name() {
    awk '$1 == "node" && $2 == 8 {
        v = $0; sub(/.*<A href="name"[^>]*>/, "", v); sub(/<\/[Aa]>.*/, "", v)
        gsub(/&lt;/, "<", v); gsub(/&gt;/, ">", v); gsub(/&quot;/, "\"", v); gsub(/&amp;/, "\\&", v)
        print v }' "$state"
}
wait_for "nothing left open after Escape" eval 'lacks list && lacks spin'
click_at "$(centre_of 'button Button1')"
wait_for "the demo does not answer the button at the end" eval 'has "label $(decoded_name)"'
sample_rss

warnings=$(grep -E 'Cannot create accessible|Fix my children|QAccessible' "$work/demo.log" || true)
[[ -z $warnings ]] || soak_fail "$(wc -l <<<"$warnings") accessibility warnings, the first:
$(head -n 5 <<<"$warnings")"

if ((atspi)); then
    kill -0 "$walker_pid" 2>/dev/null || soak_fail "the AT-SPI client ended: $(cat "$work/walker.log")"
    read -r _ passes _ read_params _ stale _ bad <"$walked" || soak_fail "the AT-SPI client wrote nothing"
    ((passes > 0 && read_params > 0)) || soak_fail "the AT-SPI client never read the tree: $(cat "$walked")"
    ((bad == 0)) || soak_fail "the AT-SPI client read $bad params without a value: $(sed -n 2p "$walked")"
    echo "AT-SPI client: $passes walks, $read_params params read, $stale walks cut short by a change"
fi

# Memory after the warm-up: minute 5 against minute 10.
if [[ -n ${rss[300]:-} && -n ${rss[600]:-} ]]; then
    growth=$((rss[600] - rss[300]))
    echo "rss minute 5 ${rss[300]} kB, minute 10 ${rss[600]} kB: ${growth} kB more"
    ((growth <= 2048)) || soak_fail "resident memory grew by $growth kB between minute 5 and minute 10"
fi
echo "PASS: $step random steps in $SECONDS s, seed $seed; resident memory ${rss_start} kB at start, $(rss_kb) kB at the end"
