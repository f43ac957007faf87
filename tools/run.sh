#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and runs it on the given file, or, when none
# is given, the browser in samples/. Without a display it runs on a virtual one (Xvfb), saves a
# screenshot of its window and says where it is.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/common.sh

bash tools/install_deps.sh
start_sound >/dev/null || echo "run: no sound server; modules will not play" >&2
build_program build

program_file="$PWD/build/torvview"
args=("$@")
# With no file named: the browser, in the samples folder (it browses its working directory).
if [ ${#args[@]} -gt 0 ]; then
    args[0]=$(realpath -- "${args[0]}")
fi
shot="$PWD/build/screenshot.png"
cd samples

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$program_file" "${args[@]}"
fi

# No display: a virtual one with a small window manager, a screenshot, then a clean close.
trap stop_started EXIT
start_virtual_display

"$program_file" "${args[@]}" &
program=$!
window=$(window_of "$program") || window=""
if [ -z "$window" ]; then
    wait "$program"; status=$?
    echo "run: the program showed no window and ended with exit code $status"
    exit 0
fi
if [ ${#args[@]} -eq 0 ]; then
    # The browser starts with samples/ selected in its tree. Typing a name selects the entry it
    # begins, as in any tree view, whatever else the folder holds; Return opens it as a double
    # click does. The page comes from the sample pack: Right expands it, and below its folder
    # "pictures" is the page.
    sleep 1
    xdotool windowactivate --sync "$window" type --delay 50 torv_pack.zip 2>/dev/null || true
    xdotool key Right 2>/dev/null || true
    sleep 1
    xdotool key Down Down Return 2>/dev/null || true
    sleep 1
    xdotool windowactivate --sync "$window" type --delay 50 torv_tune.mod 2>/dev/null || true
    xdotool key Return 2>/dev/null || true
    sleep 1
fi
sleep 2  # let it draw (and play a little)
import -window "$window" "$shot"
echo "run: no display here, so the program ran on Xvfb $DISPLAY; screenshot of its window: $shot"
# Closed as a user would: the window manager's close request.
xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
wait "$program"; status=$?
echo "run: the program ended with exit code $status"
