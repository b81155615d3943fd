#!/usr/bin/env bash
# The demo and a delegate table on a Wayland compositor, as on a Wayland desktop: weston with
# a seat (its X11 backend, in a private Xvfb, so that xdotool's input reaches the clients as
# a user's would: an xdg_popup needs a seat and the serial of a click), its kiosk shell
# showing each program's window at the output's top-left, QT_QPA_PLATFORM=wayland and a
# private XDG_RUNTIME_DIR.
#
# Each kind of editor is opened by a click on its param: the menu and the list must stand
# below the param, the date, spin and edit editors over it (as the programs report their
# places), the editor's own painting must be found there in a screenshot of the
# compositor's output (so the compositor put it where it was asked to), and a value chosen
# in it must be written into the caption. The demo's list is opened from the keys once too.
#
# Usage: test_wayland.sh <tarnwick> <views_state> <corvela-grab> <png_find> [scale factor ...]
# Runs once at each of the scale factors given (QT_SCALE_FACTOR; by default 1 and 2: at a
# fractional one a child editor's own picture is smoothed otherwise than on screen). With
# CORVELA_SHOT_DIR set, the screenshots are kept there.
set -euo pipefail

demo=${1:?usage: test_wayland.sh <tarnwick> <views_state> <corvela-grab> <png_find>}
views=${2:?views_state}
grab=${3:?corvela-grab}
find_png=${4:?png_find}
shift 4
scales=("$@")
[[ ${#scales[@]} -gt 0 ]] || scales=(1 2)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

missing=()
command -v weston >/dev/null || missing+=(weston)
qt_plugins=$(dirname "$(dirname "$(find /usr/lib -path '*qt6/plugins/platforms/libqxcb.so' -print -quit 2>/dev/null)")" 2>/dev/null || true)
[[ -n $qt_plugins && -e $qt_plugins/platforms/libqwayland-generic.so ]] || missing+=(qt6-wayland)
if ((${#missing[@]})); then
    echo "FAIL: missing: ${missing[*]} (bash scripts/install-deps.sh installs them)" >&2
    exit 1
fi

# shellcheck source=x11_demo.sh
source "$here/x11_demo.sh"
weston_pid=""
cleanup() {
    # shellcheck disable=SC2086 # empty when not started
    stop_pids $demo_pid $weston_pid $xvfb_pid
    rm -rf "$work"
}
start_xvfb

# ---- the compositor, on a runtime directory of its own
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --no-config --backend=x11-backend.so --use-pixman --shell=kiosk-shell.so --socket=corvela-wl \
    --width=1000 --height=740 --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
compositor_up() { [[ -S $XDG_RUNTIME_DIR/corvela-wl ]] && xdotool search --classname '^weston' >/dev/null 2>&1; }
wait_for "weston did not start (its log follows)" compositor_up
output=$(xdotool search --classname '^weston' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$output")"
ox=$X oy=$Y # the output's top-left on the X screen

# ---- a program on it, reporting what it shows into $state and its open editor into $picture
picture=$work/editor.png
shots=${CORVELA_SHOT_DIR:-$work}
mkdir -p "$shots"
start_program() { # PROGRAM NAME
    stop_pids $demo_pid
    rm -f "$state" "$picture"
    QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=corvela-wl QT_SCALE_FACTOR=$scale CORVELA_DEMO_STATE=$state \
        CORVELA_DEMO_PICTURE=$picture "$1" >"$work/demo.log" 2>&1 &
    demo_pid=$!
    name="$2 at $scale" tag=$2-$scale
    wait_for "$name: the program's window is not on the screen" grep -qs '^window ' "$state"
    wait_for "$name: the program reports no params" grep -qs '^param ' "$state"
}

# Screen position of a point the program reports (Qt's screen coordinates, in pixels of the
# scale factor): the kiosk shell shows the window at the output's top-left, wherever Qt
# believes it is.
screen_x() { awk -v p="$1" -v w="$(field window 1)" -v s="$scale" -v o="$ox" 'BEGIN { printf "%d", (p - w) * s + o }'; }
screen_y() { awk -v p="$1" -v w="$(field window 2)" -v s="$scale" -v o="$oy" 'BEGIN { printf "%d", (p - w) * s + o }'; }
point_at() { # the middle of the first record that starts with the given words
    local x y
    read -r x y <<<"$(centre_of "$1")"
    [[ -n $x ]] || fail "$name: no '$1' to point at"
    # A param on its first line: a cell's param rectangle may be as tall as the cell.
    [[ $1 != param* ]] || y=$(($(field "$1" 2) + ($(field "$1" 4) < 16 ? $(field "$1" 4) / 2 : 8)))
    xdotool mousemove --sync "$(screen_x "$x")" "$(screen_y "$y")"
}
click_record() { point_at "$1" && xdotool click 1; }
near() { (($1 - $2 <= 4 && $2 - $1 <= 4)); }

# The editor's own painting, found in a screenshot at the place the program reports for it.
painted_at() { # KIND SHOT
    local x y got
    [[ -s $picture ]] || return 1
    QT_QPA_PLATFORM=xcb "$grab" -o "$2" 2>/dev/null || return 1
    x=$(screen_x "$(field "$1" 1)") y=$(screen_y "$(field "$1" 2)")
    read -r gx gy match <<<"$("$find_png" "$2" "$picture" "$x" "$y" 8 2>/dev/null)"
    [[ -n $match ]] && near "$gx" "$x" && near "$gy" "$y" && awk -v m="$match" 'BEGIN { exit !(m >= 0.95) }'
}

# open KIND PARAM-RECORD DX DY WHERE: a click on the param opens the editor of that kind at
# (param left + DX, param top or bottom + DY); its painting is on the screen there.
open_editor() {
    local kind=$1 param=$2 dx=$3 dy=$4 where=$5 px py pw ph
    read -r px py pw ph <<<"$(field "$param" 1) $(field "$param" 2) $(field "$param" 3) $(field "$param" 4)"
    [[ -n $px ]] || fail "$name: $param is not reported"
    # The button is let go once the popup is up: a client asks for an xdg_popup with the
    # serial of the press, which a release read together with it would replace.
    point_at "$param"
    xdotool mousedown 1
    wait_for "$name: a click on $param opened no $kind" grep -qs "^$kind " "$state"
    xdotool mouseup 1
    local ey=$((where == 0 ? py + dy : py + ph + dy))
    near "$(field "$kind" 1)" "$((px + dx))" && near "$(field "$kind" 2)" "$ey" ||
        fail "$name: the $kind stands at $(field "$kind" 1),$(field "$kind" 2), not at its param ($((px + dx)),$ey)"
    # The pointer out of the way, on the window's empty corner.
    xdotool mousemove --sync "$((ox + 990))" "$((oy + 730))"
    wait_painted "$kind" "$shots/$tag-$kind.png"
}
wait_painted() { # KIND SHOT
    local tries
    for tries in $(seq 50); do
        painted_at "$1" "$2" && break
        ((tries < 50)) || fail "$name: the $1's painting is not on the screen at its place (best match: ${gx:-?},${gy:-?} ${match:-?}; $2)"
        sleep 0.2
    done
    echo "$name: $1 at its param, painted there ($2: $gx,$gy match $match)"
}
# The date editor one day on (Up on its day, then Enter); sets day to the date it showed.
next_day() {
    local before
    before=$(field date 5)
    xdotool key Up
    wait_for "$name: Up does not change the date" eval '[[ $(field date 5) != "$before" ]]'
    day=$(field date 5)
    xdotool key Return
}
# TEXT typed over the spin or edit editor's selected start value, then Enter.
type_over() { # KIND TEXT
    local kind=$1 text=$2
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 50 "$text"
    wait_for "$name: the $kind editor does not show the typed $text" eval '[[ $(field "$kind" 5) == "$text" ]]'
    xdotool key Return
}
caption_is() { has "$1"; }
closed() { lacks "$1"; }
commit_check() { # KIND RECORD
    wait_for "$name: the caption does not read '$2'" caption_is "$2"
    wait_for "$name: the $1 stayed open after its commit" closed "$1"
}

for scale in "${scales[@]}"; do
# ---- the demo: menu, list, date and spin
start_program "$demo" demo
open_editor menu 'param 1 case' 0 2 1
click_record 'action 1'
commit_check menu 'node 1 Case : <U><A href="case">Midi tower</A></U>'

open_editor list 'param 4 mm' 0 0 1
[[ $(field list 5) == 2 ]] || fail "$name: IBM is not the list's current item"
[[ $(grep -c '^item ' "$state") == 3 ]] || fail "$name: the list does not show its 3 items whole"
click_record 'item 1'
commit_check list 'node 4 Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">Dell</A></u>'

open_editor date 'param 9 date' 2 -2 0
next_day
commit_check date "node 9 Order date : <U><A href=\"date\" class=\"DATE\">$day</A></u>"

open_editor spin 'param 10 drivers' 2 -2 0
type_over spin 4
commit_check spin 'node 10 Number of users : <U><A href="drivers" class="SPIN">4</A></u>'

# From the keys (the popup then comes with a key's serial): back to the brand, Enter opens
# its list at the param, Up and Enter choose Compaq.
wait_for "$name: the focus is not back on the number of users" has "focus tree 10 drivers"
for _ in 1 2 3 4; do xdotool key shift+Tab; done
wait_for "$name: four Shift+Tabs back do not reach the brand" has "focus tree 4 mm"
xdotool keydown Return
wait_for "$name: Enter on the brand opened no list" grep -qs '^list ' "$state"
xdotool keyup Return
near "$(field list 1)" "$(field 'param 4 mm' 1)" || fail "$name: the list opened by Enter is not at its param"
wait_painted list "$shots/$tag-list-by-keys.png"
xdotool key Up Return
commit_check list 'node 4 Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">Compaq</A></u>'

# ---- the delegate table: all five
start_program "$views" table
quantity=$(grep '^cell 2 ' "$state") # the Quantity cell as it starts (its last param a date)
open_editor list 'param 0 carrier' 0 0 1
click_record 'item 0'
commit_check list 'cell 0 Send by <A href="carrier" class="LIST" props="post,courier,pick-up">post</A>'

open_editor date 'param 1 day' 2 -2 0
next_day
commit_check date "cell 1 Deliver on <A href=\"day\" class=\"DATE\">$day</A>"

open_editor spin 'param 2 qty' 2 -2 0
type_over spin 7
quantity=${quantity/'class="SPIN">3<'/'class="SPIN">7<'}
commit_check spin "$quantity"

open_editor menu 'param 2 item' 0 2 1
click_record 'action 2'
quantity=${quantity/'>paper<'/'>staples<'}
commit_check menu "$quantity"

open_editor edit 'param 3 who' 2 -2 0
type_over edit desk
commit_check edit 'cell 3 Leave it with <B><A href="who" class="EDIT">desk</A></B>'

done
echo "PASS: menu, list, date, spin and edit open at their params on Wayland and commit, in the demo and in a delegate table"
