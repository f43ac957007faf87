#!/usr/bin/env bash
# Makes sure a PulseAudio server with a null sink is running for this user, so the program and the
# tests have a real sound device. The null sink's monitor source can be recorded to hear what was
# played. Safe to run again: an existing server is reused and gets the sink only once.
set -euo pipefail

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/torv-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

if ! pactl info >/dev/null 2>&1; then
    # As root (containers, CI) the server warns but runs; --system would change its socket path.
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit=yes --log-target=stderr \
        --log-level=error -n \
        --load=module-native-protocol-unix \
        --load=module-always-sink >/dev/null 2>&1 || true
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
pactl info >/dev/null 2>&1 || { echo "start_sound: no PulseAudio server could be started" >&2; exit 1; }

if ! pactl list short sinks | grep -q '\btorv_null\b'; then
    pactl load-module module-null-sink sink_name=torv_null \
        sink_properties=device.description=TORV-null >/dev/null
fi
pactl set-default-sink torv_null
echo "PulseAudio: null sink torv_null (monitor torv_null.monitor), XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"
