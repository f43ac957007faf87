#!/usr/bin/env bash
# CPU time of our player against two references, all three playing the same module to the same
# null sink at the same time for the same number of seconds:
#   - openmpt123 --batch --driver pulseaudio, libopenmpt's own command-line player (the goal: ours
#     costs at most as much);
#   - the bare player of tools/reference_player.cpp, libopenmpt straight into the sound server's
#     simple API: the floor of what playing a module costs.
#
#     tools/cpu_compare.sh [module] [seconds] [runs]     (default: samples/torv_tune.mod, 20, 1)
#
# Each process is measured whole, all its threads, over the seconds of playing after a warm-up that
# leaves out start-up (schedstat run time of every thread). Ratios are ours / reference; with several
# runs, each run's ratios and their spread. Our player's time is also split by thread. Run it on a
# quiet machine or read only the ratios: the three share whatever load there is.
# Without a display it starts a virtual one (Xvfb with openbox). BUILD_DIR chooses the build
# (default: build).
# AGAINST_BUILD names a second build (an earlier commit's, say) whose player plays at the same time,
# so that a change is measured side by side under the same load: its time and ratio are printed too.
set -euo pipefail
cd "$(dirname "$0")/.."

module=$(realpath "${1:-samples/torv_tune.mod}")
seconds=${2:-20}
runs=${3:-1}
warmup=3
build=${BUILD_DIR:-build}
against=${AGAINST_BUILD:-}
if [ -n "$against" ] && [ ! -x "$against/torvview" ]; then
    echo "cpu_compare: $against/torvview is not built" >&2
    exit 1
fi

source tools/common.sh
ensure_program "$build"
reference="$build/reference_player"
if [ ! -x "$reference" ] || [ tools/reference_player.cpp -nt "$reference" ]; then
    # shellcheck disable=SC2046
    c++ -O2 -std=c++17 tools/reference_player.cpp -o "$reference" $(pkg-config --cflags --libs libopenmpt libpulse-simple)
fi
command -v openmpt123 >/dev/null || { echo "cpu_compare: openmpt123 is not installed (tools/install_deps.sh)" >&2; exit 1; }

start_sound >/dev/null

work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
[ -n "${DISPLAY:-}" ] || start_virtual_display

# Run time of each living thread of a process in nanoseconds, as "name nanoseconds" lines (no
# thread starts or ends while playing).
threads() { for task in /proc/"$1"/task/*; do printf '%s %s\n' "$(tr ' ' _ <"$task/comm")" "$(cut -d' ' -f1 "$task/schedstat")"; done; }
nanoseconds() { threads "$1" | awk '{ sum += $2 } END { printf "%.0f", sum }'; }

results="$work/results"
for run in $(seq "$runs"); do
    HOME="$work" XDG_DATA_HOME="$work/data" "$build/torvview" "$module" >"$work/ours.log" 2>&1 &
    ours=$!
    openmpt123 --batch --quiet --no-progress --driver pulseaudio --repeat -1 "$module" >"$work/openmpt123.log" 2>&1 &
    openmpt=$!
    "$reference" "$module" $((warmup + seconds + 5)) >"$work/reference.log" 2>&1 &
    bare=$!
    pids+=("$ours" "$openmpt" "$bare")
    other=
    if [ -n "$against" ]; then
        HOME="$work" XDG_DATA_HOME="$work/data" "$against/torvview" "$module" >"$work/against.log" 2>&1 &
        other=$!
        pids+=("$other")
    fi

    sleep "$warmup"
    threads "$ours" >"$work/ours.start"
    o0=$(nanoseconds "$ours"); m0=$(nanoseconds "$openmpt"); b0=$(nanoseconds "$bare")
    [ -n "$other" ] && a0=$(nanoseconds "$other")
    sleep "$seconds"
    o1=$(nanoseconds "$ours"); m1=$(nanoseconds "$openmpt"); b1=$(nanoseconds "$bare")
    [ -n "$other" ] && a1=$(nanoseconds "$other")
    threads "$ours" >"$work/ours.end"
    loadavg=$(cut -d' ' -f1 /proc/loadavg)
    kill "$ours" "$openmpt" "$bare" $other 2>/dev/null || true
    wait "$ours" "$openmpt" "$bare" $other 2>/dev/null || true

    awk -v s="$seconds" -v run="$run" -v load="$loadavg" -v o="$((o1 - o0))" -v m="$((m1 - m0))" -v b="$((b1 - b0))" 'BEGIN {
        printf "run %d (load average %s): CPU seconds ours %.3f, openmpt123 %.3f, bare %.3f;", run, load, o / 1e9, m / 1e9, b / 1e9
        printf " ours / openmpt123 %.2f, ours / bare %.2f\n", o / m, o / b
        printf "%.4f %.4f\n", o / m, o / b > "/dev/stderr"
    }' 2>>"$results"
    if [ -n "$other" ]; then
        awk -v a="$((a1 - a0))" -v o="$((o1 - o0))" -v m="$((m1 - m0))" 'BEGIN {
            printf "  against %s: CPU seconds %.3f, its / openmpt123 %.2f, ours / its %.2f\n", ENVIRON["AGAINST_BUILD"], a / 1e9, a / m, o / a }'
    fi
    paste "$work/ours.start" "$work/ours.end" | awk -v s="$seconds" '{ t[$1] += ($4 - $2) / 1e9 } END {
        printf "  our threads:"; for (name in t) if (t[name] > 0.0005) printf " %s %.3f s (%.1f%%)", name, t[name], 100 * t[name] / s; printf "\n" }'
done

sort -n "$results" | awk '{ m[NR] = $1; b[NR] = $2; if (NR == 1 || $2 < bl) bl = $2; if (NR == 1 || $2 > bh) bh = $2 }
END {
    n = NR; median = n % 2 ? m[(n + 1) / 2] : (m[n / 2] + m[n / 2 + 1]) / 2
    printf "ours / openmpt123: median %.2f, from %.2f to %.2f over %d run(s) (goal: at most 1.0)\n", median, m[1], m[n], n
    printf "ours / bare player: from %.2f to %.2f\n", bl, bh
}'
