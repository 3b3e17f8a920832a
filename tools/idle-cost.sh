#!/usr/bin/env bash
# Measures what an idle game costs: starts a program under a private Xvfb
# display, lets it settle, then reads its CPU time from /proc over a few
# seconds. Prints, per renderer, the share of one core, the thread count,
# the resident peak (VmHWM) and whether a GL driver was loaded into the
# process, what is resident at the end (anonymous, file pages, and the GL
# driver's code among them), then the game's own frame-time report
# (PELNORA_FRAME_REPORT: busy time per frame at p50, p95 and max, and late
# steps, of the frames after the settling time) and the memory report (the
# pictures' copies in memory, packed and not, and their textures when they
# were at their most), first for a static
# screen (idle-screen: the game's shell and frame loop clearing the screen),
# then for the game's screens on a fresh store, each in a run of its own: the
# profile screen (the first), the front screen (a profile made and Play!),
# the firework map (its sign, the first unlock's popup closed) and its first
# level (its button and Play!), clicked as a player would with xdotool. The
# game is given SETTLE seconds to load, 20 by default, as a loaded machine
# needs, and STEP seconds after each click, 4 by default. SCREENS picks some
# ("profile front map level").
#
#   tools/idle-cost.sh [BUILD_DIR] [SECONDS]     (default build/release, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-5}
settle=${SETTLE:-20}
step=${STEP:-4}
screens=${SCREENS:-profile front map level}
game=$(realpath "$build/pelnora2")
screen=$(realpath "$build/idle-screen")
data=$(realpath "$build/data")
[ -x "$game" ] || { echo "idle-cost: $game is not built" >&2; exit 2; }
[ -x "$screen" ] || { echo "idle-cost: $screen is not built" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "idle-cost: Xvfb is not installed" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "idle-cost: xdotool is not installed" >&2; exit 2; }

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

# The clicks that lead from a fresh store to each screen, in the 800 x 600
# window: the name box (a name typed), a face, OK and Play! on the profile
# screen; the firework sign on the front screen; the popup's button, the
# first level and Play! on the map.
tour_front="click 590 276; type Tourist; click 634 350; click 510 528; click 680 528"
tour_map="$tour_front; click 180 338; click 400 382"
tour_level="$tour_map; click 72 387; click 700 548"

# tour PID STEPS: plays the steps on the program's window.
tour() {
    local pid=$1 steps=$2 window s what a b
    window=$(DISPLAY=$display xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
    [ -n "$window" ] || { echo "idle-cost: the game's window was not found" >&2; exit 1; }
    local IFS=';'
    for s in $steps; do
        IFS=' ' read -r what a b <<<"$s"
        case $what in
        click) DISPLAY=$display xdotool mousemove --window "$window" "$a" "$b" sleep 0.3 click 1 ;;
        type) DISPLAY=$display xdotool type --delay 60 "$a" ;;
        esac
        sleep "$step"
    done
}

# measure NAME PROGRAM SETTLE_SECONDS STEPS [ARGS...]
measure() {
    local name=$1 program=$2 wait=$3 steps=$4
    shift 4
    local clicks=0
    [ -n "$steps" ] && clicks=$(awk -F';' '{ print NF }' <<<"$steps")
    local skip=$((wait + clicks * step + 1))
    mkdir -p "$work/home-$name"
    (cd "$data" && DISPLAY=$display PELNORA_HOME="$work/home-$name" SDL_AUDIODRIVER=dummy \
        PELNORA_FRAME_REPORT=1 PELNORA_FRAME_REPORT_SKIP="$skip" exec "$program" "$@" >"$work/$name.log" 2>&1) &
    pid=$!
    sleep "$wait"   # start-up, the device wait, loading, the first frames
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "idle-cost: the game ended during start-up:" >&2
        cat "$work/$name.log" >&2
        exit 1
    fi
    [ -n "$steps" ] && tour "$pid" "$steps"
    sleep 1
    local before after threads gl peak report memory
    before=$(cpu "$pid")
    sleep "$seconds"
    after=$(cpu "$pid")
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
    peak=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
    if grep -qE 'swrast_dri|libgallium|_dri\.so|libGLX_mesa' "/proc/$pid/maps"; then gl=yes; else gl=no; fi
    # Resident now, split: anonymous memory (heaps, stacks, the driver's own
    # allocations), file pages, and of these the GL driver's code (Mesa and
    # the LLVM it compiles its shaders with), which the game cannot lower.
    local split
    split=$(awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 }
        /^Rss:/ { rss += $2; if (name ~ /libLLVM|_dri\.so|libgallium|libglapi|libGLX_mesa/) driver += $2 }
        /^Anonymous:/ { anon += $2 }
        END { printf "resident now %.0f MiB: anonymous %.0f MiB, files %.0f MiB (the GL driver'"'"'s code %.0f MiB)",
              rss / 1024, anon / 1024, (rss - anon) / 1024, driver / 1024 }' "/proc/$pid/smaps")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    report=$(grep -m1 '^frame report:' "$work/$name.log" || echo "frame report: none (the run did not end in order)")
    memory=$(grep -m1 '^memory report:' "$work/$name.log" || echo "memory report: none")
    awk -v n="$name" -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" -v th="$threads" -v gl="$gl" \
        -v pk="$peak" -v rp="$report" -v mr="$memory" -v sp="$split" \
        'BEGIN { printf "%-16s %5.1f%% of one core, %d threads, resident peak %s MiB, GL driver loaded: %s\n                 %s\n                 %s\n                 %s\n", n, 100 * (a - b) / t / s, th, pk, gl, sp, rp, mr }'
}

measure "static default" "$screen" 3 ""
measure "static opengl" "$screen" 3 "" -opengl
for s in $screens; do
    case $s in
    profile) steps= ;;
    front) steps=$tour_front ;;
    map) steps=$tour_map ;;
    level) steps=$tour_level ;;
    *) echo "idle-cost: no screen $s" >&2; exit 2 ;;
    esac
    measure "$s default" "$game" "$settle" "$steps"
    measure "$s opengl" "$game" "$settle" "$steps" -opengl
done
