# shellcheck shell=bash
# What the tool scripts share: the private sound server, a build of the program, and a virtual
# display with a window manager where the machine has none. Sourced from the repository's root,
# not run. The processes started here are kept in `pids`, for the script's clean-up.
pids=()

# start_sound: a PulseAudio server with the null sink for this user (tools/start_sound.sh).
start_sound() {
    export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/torv-runtime-$(id -u)}"
    bash tools/start_sound.sh
}

# build_program <build folder>: configures the folder when it holds no build yet, and builds the
# program.
build_program() {
    [ -f "$1/build.ninja" ] || cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$1" -j "$(nproc)" --target torvview
}

# ensure_program <build folder>: builds only where there is no program yet, so that a build made
# on purpose (a Release one, an earlier commit's) is measured as it is.
ensure_program() {
    [ -x "$1/torvview" ] || build_program "$1"
}

# start_virtual_display: Xvfb on a free display number with openbox managing its windows, as
# DISPLAY.
start_virtual_display() {
    local displayfd number
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    read -r -t 30 -u "$displayfd" number || { echo "Xvfb did not start" >&2; return 1; }
    exec {displayfd}>&-
    export DISPLAY=":$number"
    # openbox can fail to connect while another Xvfb, starting at the same moment, takes this
    # display's lock for a stale one and clears it: it is started again until it manages the screen.
    local manager=
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        if [ -z "$manager" ] || ! kill -0 "$manager" 2>/dev/null; then
            openbox --sm-disable >/dev/null 2>&1 &
            manager=$!
            pids+=("$manager")
        fi
        sleep 0.1
    done
    echo "openbox did not start" >&2
    return 1
}

# window_of <process id>: the process's first visible window that is not its splash (the one
# utility window, which goes by itself); fails when none came within 30 s or the process ended.
window_of() {
    local window type
    for _ in $(seq 300); do
        for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
            # A window that has gone again has no type to read.
            type=$(xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null) || continue
            case "$type" in *" = "*UTILITY*|*"not found"*) continue ;; *" = "*) echo "$window"; return 0 ;; esac
        done
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# stop_started: ends what the script started (the processes in `pids`) and waits for them.
stop_started() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait "${pids[@]}" 2>/dev/null || true
}
