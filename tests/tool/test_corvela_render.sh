#!/usr/bin/env bash
# Command-line behaviour of corvela-render: exit codes, pictures written, hit tests.
# usage: test_corvela_render.sh PATH/TO/corvela-render PATH/TO/png_probe
set -uo pipefail

render=${1:?path to corvela-render}
probe=${2:?path to png_probe}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

brand='Brand : <A href="mm">IBM</A>'
wrapped='Size <A href="w" class="LIST" props="a,b">first<BR>second line</A> tail'
# Standard input of every row: read only by rows whose MARKUP is "-".
printf '%s\n' "$brand" >"$T/stdin.txt"
# Windows-1252 bytes (e9 = e acute), a quote and a backslash: JSON must carry them as UTF-8.
printf 'caf\xe9 "q"\\ <A href="k">x</A>\n' >"$T/cp1252.txt"

# A FIFO nobody writes to, the BMP that declares 1,441,810 x 16 pixels, and a 1 x 1 BMP.
mkfifo "$T/fifo"
huge="$(cd "$(dirname "$0")/../data/pictures" && pwd)/bmp-rle8-huge-dimensions.bmp"
printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\x20\x40\xc0\0' >"$T/dot.bmp"

failures=0
count=0

# row NAME EXIT CHECK ARGS...
#   CHECK  err:TEXT   stderr contains TEXT
#          out:TEXT   stdout contains TEXT
#          png:WxH:ink   picture of W x H pixels with some non-white pixels
#          png:WxH:blue  ... with some blue (anchor) pixels
row() {
    local name=$1 want_rc=$2 check=$3
    shift 3
    count=$((count + 1))
    local out="$T/out.$count" err="$T/err.$count" rc why=""
    # A time limit: a row that hangs fails instead of stalling the suite.
    timeout 120 "$render" "$@" <"$T/stdin.txt" >"$out" 2>"$err"
    rc=$?
    if [[ $rc != "$want_rc" ]]; then
        why="exit code $rc, expected $want_rc"
    else
        case $check in
        err:*) grep -qF -- "${check#err:}" "$err" || why="stderr lacks '${check#err:}'" ;;
        out:*) grep -qF -- "${check#out:}" "$out" || why="stdout lacks '${check#out:}'" ;;
        png:*)
            local want=${check#png:} file
            file=$(printf '%s\n' "$@" | grep -A1 -x -- -o | tail -n1)
            local size=${want%%:*} kind=${want##*:} w h ink blue
            if ! read -r w h ink blue < <("$probe" "$file"); then
                why="no readable picture at $file"
            elif [[ "${w}x${h}" != "$size" ]]; then
                why="picture is ${w}x${h}, expected $size"
            elif [[ $kind == ink && $ink -eq 0 ]]; then
                why="picture is blank"
            elif [[ $kind == blue && $blue -eq 0 ]]; then
                why="no anchor-blue pixels"
            fi
            ;;
        *) why="bad check '$check' in the table" ;;
        esac
    fi
    if [[ -n $why ]]; then
        failures=$((failures + 1))
        echo "FAIL  $name: $why"
        echo "      args: $*"
        sed 's/^/      stdout: /' "$out"
        sed 's/^/      stderr: /' "$err"
    else
        echo "ok    $name"
    fi
}

# The block is 13 px tall and centred in the 100 px image: its text lies in rows 43..55;
# "IBM" spans x 46..66.
#   name                          exit  check                              arguments
row "help"                          0   "out:usage: corvela-render"        --help
row "unknown option"                2   "err:unknown option '--bogus'"     --bogus -o "$T/a.png" x
row "missing output"                2   "err:no output file"               x
row "non-numeric size"              2   "err:--size needs a whole number"  --size big -o "$T/a.png" x
row "malformed hit point"           2   "err:--hit needs a point"          --hit 12 x
row "two markups"                   2   "err:more than one MARKUP"         -o "$T/a.png" x y
row "unwritable output"             1   "err:cannot write"                 -o "$T/no/such/dir/a.png" x
row "output on a full device"      1   "err:cannot write '/dev/full'"     -o /dev/full x
row "unreadable markup file"        1   "err:cannot read markup file"      --file "$T/none.txt" -o "$T/a.png"
row "unreadable picture"            1   "err:cannot read picture"          --images "$T/none.png" -o "$T/a.png" x
row "markup file is a directory"    1   "err:is a directory"               --file "$T" -o "$T/a.png"
row "endless markup file"           1   "err:bytes of markup"              --file /dev/zero -o "$T/a.png"
row "picture list names a FIFO"     1   "err:cannot read picture"          --images "$T/fifo" -o "$T/a.png" x
row "caption names a FIFO"          0   "png:60x20:ink"                    --width 60 --height 20 -o "$T/fifo.png" "a<IMG src=\"FILE://$T/fifo\"><BODY BACKGROUND=\"FILE://$T/fifo\">b"
row "caption names a huge BMP"      0   "png:64x48:ink"                    --width 64 --height 48 -o "$T/huge.png" "<BODY BACKGROUND=\"FILE://$huge\">a<IMG src=\"FILE://$huge\" width=\"62\" height=\"32\">b"
row "one-pixel background tiles"    0   "png:4000x4000:ink"                --width 4000 --height 4000 -o "$T/tiles.png" "<BODY BACKGROUND=\"FILE://$T/dot.bmp\">x"
row "default size"                  0   "png:300x100:ink"                  -o "$T/plain.png" "$brand"
row "given size"                    0   "png:120x30:ink"                   --width 120 --height 30 -o "$T/small.png" "<B>Brand</B>"
row "anchor in anchor colour"       0   "png:300x100:blue"                 -o "$T/anchor.png" "$brand"
row "selected fills the block"      0   "png:80x20:ink"                    --selected --width 80 --height 20 -o "$T/sel.png" ""
row "hit on the anchor"             0   'out:"href":"mm","hitAnchor":1'    --hit 56,50 "$brand"
row "hit beside the anchor"         0   'out:"href":"","hitAnchor":-1'     --hit 10,50 "$brand"
row "hit above the centred block"   0   'out:"href":""'                    --hit 56,20 "$brand"
row "hit with markup from stdin"    0   'out:"href":"mm"'                  --hit 56,50 -
row "hit reports the block"         0   'out:"blockHeight":13,"plainText":"Brand : IBM","anchorRects":[],"anchorBounds":[]}'  --hit 0,0 "$brand"
# Where the anchor hit is drawn, every edge in place (hitRect's Left, 46, is relative to the
# line, which starts at 1): a line break inside the anchor gives one rectangle per line.
row "hit gives the anchor's place"  0   'out:"anchorRects":[[47,43,67,56]],"anchorBounds":[47,43,67,56]}'  --hit 56,50 "$brand"
row "hit on an anchor over a break" 0   'out:"anchorRects":[[28,0,50,13],[1,13,65,26]],"anchorBounds":[1,0,65,26]}'  --width 265 --height 26 --hit 30,6 "$wrapped"
row "plain text as JSON UTF-8"      0   'out:"plainText":"café \"q\"\\ x"' --hit 0,0 --file "$T/cp1252.txt"
row "control characters escaped"    0   'out:"plainText":"a\tb\u0001"'     --hit 0,0 "$(printf 'a\tb\001')"

echo "$((count - failures)) of $count corvela-render cases passed"
[[ $failures -eq 0 ]]
