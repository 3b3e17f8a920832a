#!/usr/bin/env bash
# Measures what an idle game costs: starts a program under a private Xvfb
# display, lets it settle, then reads its CPU time from /proc over a few
# seconds. Prints, per renderer, the share of one core, the thread count,
# the resident peak (VmHWM) and whether a GL driver was loaded into the
# process, then the game's own frame-time report (PELNORA_FRAME_REPORT: busy
# time per frame at p50, p95 and max, and late steps, of the frames after
# the settling time), first for a static screen
# (idle-screen: the game's shell and frame loop clearing the screen), then
# for the game's first screen on a fresh store (the profile screen; the game
# is given SETTLE seconds to load, 20 by default, as a loaded machine needs).
#
#   tools/idle-cost.sh [BUILD_DIR] [SECONDS]     (default build/release, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-5}
settle=${SETTLE:-20}
game=$(realpath "$build/pelnora2")
screen=$(realpath "$build/idle-screen")
data=$(realpath "$build/data")
[ -x "$game" ] || { echo "idle-cost: $game is not built" >&2; exit 2; }
[ -x "$screen" ] || { echo "idle-cost: $screen is not built" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "idle-cost: Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure NAME PROGRAM SETTLE_SECONDS [ARGS...]
measure() {
    local name=$1 program=$2 wait=$3
    shift 3
    mkdir -p "$work/home-$name"
    (cd "$data" && DISPLAY=$display PELNORA_HOME="$work/home-$name" SDL_AUDIODRIVER=dummy \
        PELNORA_FRAME_REPORT=1 PELNORA_FRAME_REPORT_SKIP="$wait" exec "$program" "$@" >"$work/$name.log" 2>&1) &
    pid=$!
    sleep "$wait"   # start-up, the device wait, loading, the first frames
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "idle-cost: the game ended during start-up:" >&2
        cat "$work/$name.log" >&2
        exit 1
    fi
    local before after threads gl peak report
    before=$(cpu "$pid")
    sleep "$seconds"
    after=$(cpu "$pid")
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
    peak=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
    if grep -qE 'swrast_dri|libgallium|_dri\.so|libGLX_mesa' "/proc/$pid/maps"; then gl=yes; else gl=no; fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    report=$(grep -m1 '^frame report:' "$work/$name.log" || echo "frame report: none (the run did not end in order)")
    awk -v n="$name" -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" -v th="$threads" -v gl="$gl" \
        -v pk="$peak" -v rp="$report" \
        'BEGIN { printf "%-16s %5.1f%% of one core, %d threads, resident peak %s MiB, GL driver loaded: %s\n                 %s\n", n, 100 * (a - b) / t / s, th, pk, gl, rp }'
}

measure "static default" "$screen" 3
measure "static opengl" "$screen" 3 -opengl
measure "game default" "$game" "$settle"
measure "game opengl" "$game" "$settle" -opengl
