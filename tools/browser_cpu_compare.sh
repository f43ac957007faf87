#!/usr/bin/env bash
# CPU time of the browser while it plays a module with a picture shown, against the stand-alone
# player on the same module, both playing at the same time to the same null sink.
#
#     tools/browser_cpu_compare.sh [module] [picture] [seconds]
#         (default: samples/torv_tune.mod, samples/torv.png, 30)
#
# The browser runs in a folder holding only the module and the picture; the keyboard opens the
# module, then the picture, as a user would. Both processes are measured whole, all their threads,
# over the seconds of playing after a warm-up. Goal: the browser at most 1.2x the player. Without a
# display it starts a virtual one (Xvfb) with a window manager. BUILD_DIR chooses the build.
set -euo pipefail
cd "$(dirname "$0")/.."

module=$(realpath "${1:-samples/torv_tune.mod}")
picture=$(realpath "${2:-samples/torv.png}")
seconds=${3:-30}
warmup=3
build=$(realpath "${BUILD_DIR:-build}")

source tools/common.sh
ensure_program "$build"
start_sound >/dev/null

# Not under /tmp: the tree watches every folder it shows expanded, the start folder's parents too,
# and a busy /tmp would be measured along with the browser.
work=$(mktemp -d -p "$build" cpu-compare.XXXXXX)
trap 'stop_started; rm -rf "$work"' EXIT
[ -n "${DISPLAY:-}" ] || start_virtual_display

# CPU time of the living threads of a process, in nanoseconds.
nanoseconds() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f", sum }'; }

mkdir -p "$work/folder" "$work/home-browser" "$work/home-player"
cp "$module" "$work/folder/a_$(basename "$module")"
cp "$picture" "$work/folder/b_$(basename "$picture")"

(cd "$work/folder" && HOME="$work/home-browser" XDG_DATA_HOME="$work/home-browser/data" exec "$build/torvview") \
    >"$work/browser.log" 2>&1 &
browser=$!
pids+=("$browser")
window=$(window_of "$browser") || { echo "the browser showed no window" >&2; exit 1; }
sleep 2  # the tree reads the folder
# The start folder is selected: Down Return opens the module, Down Return the picture.
xdotool windowactivate --sync "$window" key --delay 300 Down Return
sleep 1
xdotool windowactivate --sync "$window" key --delay 300 Down Return

HOME="$work/home-player" XDG_DATA_HOME="$work/home-player/data" "$build/torvview" "$module" >"$work/player.log" 2>&1 &
player=$!
pids+=("$player")

sleep "$warmup"
browser_start=$(nanoseconds "$browser"); player_start=$(nanoseconds "$player")
sleep "$seconds"
browser_end=$(nanoseconds "$browser"); player_end=$(nanoseconds "$player")
import -window "$window" "$work/browser.png" 2>/dev/null && cp "$work/browser.png" "$build/browser_cpu_compare.png" || true

awk -v s="$seconds" -v w="$warmup" -v b0="$browser_start" -v b1="$browser_end" -v p0="$player_start" -v p1="$player_end" 'BEGIN {
    b = (b1 - b0) / 1e9; p = (p1 - p0) / 1e9
    printf "playing %d s after a %d s warm-up, both to the same null sink at once\n", s, w
    printf "%-32s %10s %10s\n", "CPU seconds", "browser", "player"
    printf "%-32s %10.3f %10.3f\n", "while playing", b, p
    printf "%-32s %9.2f%% %9.2f%%\n", "share of one core, playing", 100 * b / s, 100 * p / s
    if (p > 0) printf "ratio browser / player, playing: %.2f (goal: at most 1.2)\n", b / p
}'
echo "the browser's window at the end: $build/browser_cpu_compare.png"
