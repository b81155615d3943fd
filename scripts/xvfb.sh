# A private X server for scripts that show a window where there is no display (sourced,
# not run). Needs Xvfb and xdotool.
#
#   start_private_xvfb [WxHxD]
#                       starts one (1024x768x24 unless told) on the first free display number whose lock it wins
#                       (others may start servers at the same time: a server that loses the
#                       number to another exits), sets xvfb_pid and exports DISPLAY; fails
#                       when none could be started
#   start_xvfb_fd DIR [WxHxD]
#                       starts one on a display number the server picks itself (-displayfd: no
#                       race with servers starting at the same time), kept running between
#                       clients (-noreset: buses and programs come and go on it); DIR holds its
#                       number; sets xvfb_pid and exports DISPLAY; fails when it did not start
#   stop_pids PID...    ends these processes and waits for them
#   require_session_tools [--pyatspi] TOOL...
#                       fails the script, naming what is missing, unless these commands, the
#                       accessibility bus launcher (and with --pyatspi the system Python's AT-SPI
#                       client library) are installed
xvfb_pid=""

require_session_tools() {
    local pyatspi=0 tool
    if [[ ${1:-} == --pyatspi ]]; then
        pyatspi=1
        shift
    fi
    local missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    [[ -x /usr/libexec/at-spi-bus-launcher ]] || missing+=("at-spi2-core (/usr/libexec/at-spi-bus-launcher)")
    if ((pyatspi)); then
        /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=("python3-pyatspi")
    fi
    if ((${#missing[@]})); then
        echo "FAIL: missing: ${missing[*]} (bash scripts/install-deps.sh installs them)" >&2
        exit 1
    fi
}

stop_pids() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

start_private_xvfb() {
    local n owner screen=${1:-1024x768x24}
    for ((n = 99; n < 199; n++)); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        Xvfb ":$n" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            owner=""
            read -r owner 2>/dev/null </tmp/.X$n-lock || true
            if [[ $owner == "$xvfb_pid" ]] && DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1; then
                export DISPLAY=:$n
                return 0
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        stop_pids "$xvfb_pid"
        xvfb_pid=""
    done
    return 1
}

start_xvfb_fd() {
    local dir=$1 screen=${2:-1024x768x24}
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $dir/display ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -s $dir/display ]] || return 1
    export DISPLAY=:$(head -n1 "$dir/display")
}
