#!/usr/bin/env bash
# CPU time of our player against a minimal reference player (tools/reference_player.cpp: libopenmpt
# straight into the sound server's simple API), both playing the same module to the same null sink
# at the same time for the same number of seconds.
#
#     tools/cpu_compare.sh [module] [seconds]     (default: samples/torv_tune.mod, 30)
#
# Both processes are measured whole, all their threads: the CPU time over the seconds of playing,
# after a warm-up that leaves out start-up, and over the whole run. Ratios are ours / reference.
# Without a display it starts a virtual one (Xvfb). BUILD_DIR chooses the build (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

module=$(realpath "${1:-samples/torv_tune.mod}")
seconds=${2:-30}
warmup=3
build=${BUILD_DIR:-build}

if [ ! -x "$build/torvview" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2 --target torvview
fi
reference="$build/reference_player"
if [ ! -x "$reference" ] || [ tools/reference_player.cpp -nt "$reference" ]; then
    # shellcheck disable=SC2046
    c++ -O2 -std=c++17 tools/reference_player.cpp -o "$reference" $(pkg-config --cflags --libs libopenmpt libpulse-simple)
fi

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/torv-runtime-$(id -u)}"
bash tools/start-sound.sh >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    read -r -u "$displayfd" number
    export DISPLAY=":$number"
fi

# CPU time of a process and all its threads, living and ended, in clock ticks (whole run), and of
# its living threads in nanoseconds (the playing interval, during which no thread starts or ends).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
nanoseconds() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f", sum }'; }
hz=$(getconf CLK_TCK)

HOME="$work" XDG_DATA_HOME="$work/data" "$build/torvview" "$module" >"$work/ours.log" 2>&1 &
ours=$!
pids+=("$ours")
"$reference" "$module" $((warmup + seconds + 5)) >"$work/reference.log" 2>&1 &
theirs=$!
pids+=("$theirs")

sleep "$warmup"
ours_start=$(nanoseconds "$ours"); theirs_start=$(nanoseconds "$theirs")
sleep "$seconds"
ours_end=$(nanoseconds "$ours"); theirs_end=$(nanoseconds "$theirs")
ours_total=$(ticks "$ours"); theirs_total=$(ticks "$theirs")

awk -v hz="$hz" -v s="$seconds" -v w="$warmup" -v ot="$ours_total" -v rt="$theirs_total" \
    -v o0="$ours_start" -v o1="$ours_end" -v r0="$theirs_start" -v r1="$theirs_end" 'BEGIN {
    op = (o1 - o0) / 1e9; rp = (r1 - r0) / 1e9
    printf "playing %d s after a %d s warm-up, both to the same null sink at once\n", s, w
    printf "%-30s %10s %10s\n", "CPU seconds", "ours", "reference"
    printf "%-30s %10.3f %10.3f\n", "while playing", op, rp
    printf "%-30s %10.2f %10.2f\n", "whole run, with start-up", ot / hz, rt / hz
    printf "%-30s %9.2f%% %9.2f%%\n", "share of one core, playing", 100 * op / s, 100 * rp / s
    if (rp > 0) printf "ratio ours / reference, playing:   %.2f\n", op / rp
    if (rt > 0) printf "ratio ours / reference, whole run: %.2f\n", ot / rt
}'
