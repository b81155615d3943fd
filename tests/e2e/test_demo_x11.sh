#!/usr/bin/env bash
# The demo window under a private Xvfb, driven with real X input (xdotool): hover over a
# param, choose a brand in the value list, toggle a param by a click, change a number in
# the spin editor, read the customer name with a button; then change the number and the
# brand again with key presses alone, and take the last change back with Ctrl+Z. After every step the whole tree
# must read as expected: the changed param changed, no other caption moved.
#
# The demo tells what it shows through the file named by CORVELA_DEMO_STATE (the format is
# described in demo/tarnwick.cpp): captions, where each param and editor is on the screen.
#
# Usage: test_demo_x11.sh <tarnwick>. Exit 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail

demo=${1:?usage: test_demo_x11.sh <tarnwick>}
# shellcheck source=x11_demo.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_demo.sh"
start_xvfb
start_demo "$demo"

click_param() {
    local at
    at=$(centre_of "param $1 $2")
    [[ -n $at ]] || fail "param $2 of node $1 is not on the screen"
    click_at "$at"
}

# The captions as the demo starts, in absolute index order; each step edits its entry.
captions=(
    '<B>Computer supplies</B>'
    'Case : <U><A href="case">Desktop</A></U>'
    'CPU : <U><A href="cpu">Pentium 750</A></U>'
    'Keyboard : <U><A href="keyb">Cherry</A></U>'
    'Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">IBM</A></u>'
    '<B>Software</B>'
    '<IMG src="idx:1">OS installed : <U><A href="os">Yes</A></U>'
    '<B>Customer</B>'
    'Customer name : <U><A href="name">?</A></U>'
    'Order date : <U><A href="date" class="DATE">17/07/2001</A></u>'
    'Number of users : <U><A href="drivers" class="SPIN">1</A></u>'
)
expected_nodes() {
    local i
    for i in "${!captions[@]}"; do printf 'node %d %s\n' "$i" "${captions[$i]}"; done
}
nodes_as_expected() { [[ -f $state ]] && diff -q <(grep '^node ' "$state") <(expected_nodes) >/dev/null; }
check_nodes() {
    wait_for "$1: the captions are not as expected; expected:
$(expected_nodes)" nodes_as_expected
}

# Within a few pixels: an editor stands at its param, not elsewhere on the screen.
near() { (($1 - $2 <= 4 && $2 - $1 <= 4)); }

has_params() { grep -q '^param 10 drivers ' "$state" 2>/dev/null; }
wait_for "the demo wrote no param places" has_params
check_nodes "at start"

# ---- hover: the hand cursor over "case", the arrow again beside it
read -r cx cy <<<"$(centre_of 'param 1 case')"
xdotool mousemove --sync "$cx" "$cy"
wait_for "hovering over case: no hand cursor or enter event" eval 'has "hover case" && has "cursor hand"'
xdotool mousemove --sync "$((cx - $(field 'param 1 case' 3) / 2 - 20))" "$cy"
wait_for "off the param: the cursor is not restored" has "cursor other"

# ---- the brand list: opens below "IBM" with IBM current; a click on "Dell" commits it
mm_x=$(field 'param 4 mm' 1) mm_y=$(field 'param 4 mm' 2) mm_h=$(field 'param 4 mm' 4)
click_param 4 mm
wait_for "the brand list did not open" grep -q '^list ' "$state"
wait_for "the list does not hold Compaq, Dell, IBM" \
    eval '[[ $(awk '\''$1 == "item" { print $2, $7 }'\'' "$state" | tr "\n" " ") == "0 Compaq 1 Dell 2 IBM " ]]'
[[ $(field list 5) == 2 ]] || fail "IBM is not the list's current item"
near "$(field list 1)" "$mm_x" && near "$(field list 2)" "$((mm_y + mm_h))" ||
    fail "the list is not below its param (param at $mm_x,$mm_y+$mm_h)"
click_at "$(centre_of 'item 1')"
captions[4]='Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">Dell</A></u>'
check_nodes "after choosing Dell"
wait_for "the list stayed open after the choice" lacks list

# ---- a click on "os" toggles it through the host's click handler
click_param 6 os
captions[6]='<IMG src="idx:1">OS installed : <U><A href="os">No</A></U>'
check_nodes "after toggling os"

# ---- the number of users in the spin editor: typed, then Enter
d_x=$(field 'param 10 drivers' 1) d_y=$(field 'param 10 drivers' 2)
click_param 10 drivers
wait_for "the spin editor did not open on 1" eval '[[ $(field spin 5) == 1 ]]'
near "$(field spin 1)" "$((d_x + 2))" && near "$(field spin 2)" "$((d_y - 2))" ||
    fail "the spin editor is not over its param (param at $d_x,$d_y)"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 3
wait_for "the spin editor does not show the typed 3" eval '[[ $(field spin 5) == 3 ]]'
xdotool key Return
captions[10]='Number of users : <U><A href="drivers" class="SPIN">3</A></u>'
check_nodes "after the spin editor"
wait_for "the spin editor stayed open after Enter" lacks spin

# ---- "Get customer name :" copies the name param into the label
click_at "$(centre_of 'button Button1')"
wait_for "the label does not show the customer name" has "label ?"
check_nodes "after reading the name"

# ---- keys alone: back from the button into the tree, then the number of users and the brand
focus_is() { has "focus $1"; }
xdotool key shift+Tab
wait_for "Shift+Tab from the button does not reach the last param" focus_is "tree 10 drivers"
xdotool key Return
wait_for "Enter on the number of users does not open the spin editor" eval '[[ $(field spin 5) == 3 ]]'
near "$(field spin 1)" "$((d_x + 2))" && near "$(field spin 2)" "$((d_y - 2))" ||
    fail "the spin editor opened by Enter is not over its param (param at $d_x,$d_y)"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 5
xdotool key Return
captions[10]='Number of users : <U><A href="drivers" class="SPIN">5</A></u>'
check_nodes "after the spin editor opened by Enter"
wait_for "the focus does not come back to the number of users" focus_is "tree 10 drivers"
for _ in 1 2 3 4; do xdotool key shift+Tab; done
wait_for "four Shift+Tabs back do not reach the brand" focus_is "tree 4 mm"
xdotool key Return
wait_for "Enter on the brand does not open its list" grep -q '^list ' "$state"
[[ $(field list 5) == 1 ]] || fail "Dell is not the current item of the list opened by Enter"
xdotool key Down Return
captions[4]='Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">IBM</A></u>'
check_nodes "after choosing IBM with the keys"
wait_for "the list stayed open after Enter" lacks list
wait_for "the focus does not come back to the brand" focus_is "tree 4 mm"

# ---- a change taken back: Dell from the keys, then Ctrl+Z reads IBM again
xdotool key Return
wait_for "Enter on the brand does not open its list again" grep -q '^list ' "$state"
xdotool key Up Return
captions[4]='Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">Dell</A></u>'
check_nodes "after choosing Dell with the keys"
wait_for "the focus does not come back to the brand for Ctrl+Z" focus_is "tree 4 mm"
xdotool key ctrl+z
captions[4]='Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">IBM</A></u>'
check_nodes "after Ctrl+Z"

echo "PASS: hover, list, click toggle, spin editor, button, the same from the keys, and undo on the real demo window"
