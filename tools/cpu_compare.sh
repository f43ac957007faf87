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
# leaves out start-up (schedstat run time of every thread). A run in which a thread of a measured
# process starts or ends is left out (its time could not be counted whole): the program's movie
# support may still be setting up after the warm-up on a busy machine. Ratios are ours / reference;
# with several runs, each run's ratios and the median and spread. Our player's time is also split by
# thread. Run it on a quiet machine or read only the ratios: the three share whatever load there is.
# Without a display it starts a virtual one (Xvfb with openbox). BUILD_DIR chooses the build
# (default: build); WARMUP the seconds of warm-up (default 3).
# AGAINST_BUILD names a second build (an earlier commit's, say) whose player plays at the same time,
# so that a change is measured side by side under the same load: its time and ratios are printed too.
# ALONE=1 adds to every run a second stretch of the same length in which our players have been ended
# and openmpt123 and the bare player play on by themselves: their CPU then against their CPU beside
# ours tells whether our player makes the references dearer (through the shared sound server, say).
set -euo pipefail
cd "$(dirname "$0")/.."

module=$(realpath "${1:-samples/torv_tune.mod}")
seconds=${2:-20}
runs=${3:-1}
warmup=${WARMUP:-3}
build=${BUILD_DIR:-build}
against=${AGAINST_BUILD:-}
alone=${ALONE:-}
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
# The process's thread ids, to see whether any started or ended.
thread_ids() { for task in /proc/"$1"/task/*; do printf '%s ' "${task##*/}"; done; }

results="$work/results"
played=$((warmup + seconds + 5))
[ -n "$alone" ] && played=$((played + seconds + 1))
for run in $(seq "$runs"); do
    HOME="$work" XDG_DATA_HOME="$work/data" "$build/torvview" "$module" >"$work/ours.log" 2>&1 &
    ours=$!
    openmpt123 --batch --quiet --no-progress --driver pulseaudio --repeat -1 "$module" >"$work/openmpt123.log" 2>&1 &
    openmpt=$!
    "$reference" "$module" "$played" >"$work/reference.log" 2>&1 &
    bare=$!
    pids+=("$ours" "$openmpt" "$bare")
    other=
    if [ -n "$against" ]; then
        HOME="$work" XDG_DATA_HOME="$work/data" "$against/torvview" "$module" >"$work/against.log" 2>&1 &
        other=$!
        pids+=("$other")
    fi
    measured=("$ours" "$openmpt" "$bare")
    [ -n "$other" ] && measured+=("$other")

    sleep "$warmup"
    ids0=$(for pid in "${measured[@]}"; do thread_ids "$pid"; echo; done)
    threads "$ours" >"$work/ours.start"
    o0=$(nanoseconds "$ours"); m0=$(nanoseconds "$openmpt"); b0=$(nanoseconds "$bare")
    a0=0; [ -n "$other" ] && a0=$(nanoseconds "$other")
    sleep "$seconds"
    o1=$(nanoseconds "$ours"); m1=$(nanoseconds "$openmpt"); b1=$(nanoseconds "$bare")
    a1=0; [ -n "$other" ] && a1=$(nanoseconds "$other")
    threads "$ours" >"$work/ours.end"
    ids1=$(for pid in "${measured[@]}"; do thread_ids "$pid"; echo; done)
    loadavg=$(cut -d' ' -f1 /proc/loadavg)
    kill "$ours" $other 2>/dev/null || true
    wait "$ours" $other 2>/dev/null || true
    m2=0; m3=0; b2=0; b3=0
    if [ -n "$alone" ]; then
        sleep 1
        m2=$(nanoseconds "$openmpt"); b2=$(nanoseconds "$bare")
        sleep "$seconds"
        m3=$(nanoseconds "$openmpt"); b3=$(nanoseconds "$bare")
    fi
    kill "$openmpt" "$bare" 2>/dev/null || true
    wait "$openmpt" "$bare" 2>/dev/null || true

    if [ "$ids0" != "$ids1" ]; then
        echo "run $run: a thread started or ended while measured; the run is left out (a longer WARMUP helps)"
        continue
    fi
    awk -v run="$run" -v load="$loadavg" -v o="$((o1 - o0))" -v m="$((m1 - m0))" -v b="$((b1 - b0))" \
        -v a="$((a1 - a0))" -v ma="$((m3 - m2))" -v ba="$((b3 - b2))" 'BEGIN {
        printf "run %d (load average %s): CPU seconds ours %.3f, openmpt123 %.3f, bare %.3f;", run, load, o / 1e9, m / 1e9, b / 1e9
        printf " ours / openmpt123 %.2f, ours / bare %.2f\n", o / m, o / b
        if (a > 0) printf "  against %s: CPU seconds %.3f, its / openmpt123 %.2f, its / bare %.2f, ours / its %.2f\n", ENVIRON["AGAINST_BUILD"], a / 1e9, a / m, a / b, o / a
        if (ma > 0) printf "  alone: CPU seconds openmpt123 %.3f, bare %.3f; beside ours / alone: openmpt123 %.2f, bare %.2f\n", ma / 1e9, ba / 1e9, m / ma, b / ba
        printf "%.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", o / m, o / b, a / m, a / b, (a > 0 ? o / a : 0), (ma > 0 ? m / ma : 0), (ba > 0 ? b / ba : 0) > "/dev/stderr"
    }' 2>>"$results"
    paste "$work/ours.start" "$work/ours.end" | awk -v s="$seconds" '{ t[$1] += ($4 - $2) / 1e9 } END {
        printf "  our threads:"; for (name in t) if (t[name] > 0.0005) printf " %s %.3f s (%.1f%%)", name, t[name], 100 * t[name] / s; printf "\n" }'
done

[ -s "$results" ] || { echo "cpu_compare: no run could be measured" >&2; exit 1; }
# Median and range of one column of the results.
summary() {
    sort -n -k"$1" "$results" | awk -v k="$1" '{ v[NR] = $k } END {
        n = NR; median = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        printf "median %.2f, from %.2f to %.2f over %d run(s)", median, v[1], v[n], n }'
}
echo "ours / openmpt123: $(summary 1) (goal: at most 1.0)"
echo "ours / bare player: $(summary 2)"
if [ -n "$against" ]; then
    echo "against $against / openmpt123: $(summary 3)"
    echo "against $against / bare player: $(summary 4)"
    echo "ours / against $against: $(summary 5)"
fi
if [ -n "$alone" ]; then
    echo "openmpt123 beside ours / alone: $(summary 6)"
    echo "bare player beside ours / alone: $(summary 7)"
fi
