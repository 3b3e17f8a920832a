#!/usr/bin/env bash
# Measures what an idle game costs: starts a program under a private Xvfb
# display, lets it settle, then reads its CPU time from /proc over a few
# seconds. Prints, per renderer, the share of one core, the frames a second
# and the CPU time a frame takes (by the game's own frame report, which
# counts every frame it draws and the time they span), the thread count,
# the resident peak (VmHWM) and whether a GL driver was loaded into the
# process, what is resident at the end (anonymous memory, split into the
# GL driver's JIT code (anonymous pages that may execute), its heap for the
# textures (on GL, the memory report's textures) and the rest; shared
# images; file pages, and the GL driver's code among
# them), then the game's own frame-time report (PELNORA_FRAME_REPORT: busy
# time per frame at p50, p95 and max, late steps, and the time its frames
# span with their rate, of the frames after the settling time) and the memory report (the pictures' copies in memory,
# packed and not, and their textures when they were at their most), first
# for a static screen (idle-screen: the game's shell and frame loop clearing
# the screen), then for the game's screens on a fresh store, each in a run
# of its own: the profile screen (the first), the front screen (a profile
# made and Play!), each campaign map (its sign, the first unlock's popup
# closed) and the first level of each map's game (its button and Play!),
# clicked as a player would with xdotool; last, a table of each screen
# against the menus' goal (under 20% of one core on the default renderer and
# 40% on GL, busy time under 4 ms at p95, at 59 frames a second or more
# by the frame report: the loop's 60 less its rounding). The game's heartbeat
# (PELNORA_HEARTBEAT) says which screen the clicks reached; a run that is
# not on the screen it set out for stops the tool. The game is given SETTLE
# seconds to load, 20 by default, as a loaded machine needs, and STEP
# seconds after each click, 4 by default. SCREENS picks some ("profile front
# stall-map firework-map tiki-map stall-level firework-level tiki-level"),
# RENDERERS one or both ("default opengl"). With PERF=DIR, each run is
# sampled (perf record -g) for SECONDS more after it is measured, into
# DIR/NAME.data, for `perf report -i` to say what bounds it. The machine
# (the processor's name and cores) heads the output, and each run says
# which renderer drew it and, on the default one, which of the software
# device's span kernels (by the game's renderer report; PELNORA_SOFT_KERNELS
# in the environment picks a set the processor has, to measure what a
# processor without the best one costs): figures of two machines or two
# kernel sets are not alike.
#
#   tools/idle-cost.sh [BUILD_DIR] [SECONDS]     (default build/release, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-5}
settle=${SETTLE:-20}
step=${STEP:-4}
screens=${SCREENS:-profile front stall-map firework-map tiki-map stall-level firework-level tiki-level}
renderers=${RENDERERS:-default opengl}
perfdir=${PERF:-}
game=$(realpath "$build/pelnora2")
screen=$(realpath "$build/idle-screen")
data=$(realpath "$build/data")
[ -x "$game" ] || { echo "idle-cost: $game is not built" >&2; exit 2; }
[ -x "$screen" ] || { echo "idle-cost: $screen is not built" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "idle-cost: Xvfb is not installed" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "idle-cost: xdotool is not installed" >&2; exit 2; }

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A display nobody holds: no lock file and no socket. Our Xvfb must then be
# the server there (its lock names its process, and it is still running),
# or what follows would measure another server's windows.
display=
for _ in $(seq 20); do
    n=$((90 + RANDOM % 400))
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=:$n
        break
    fi
done
[ -n "$display" ] || { echo "idle-cost: no free X display found" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
if ! kill -0 "$xvfb" 2>/dev/null || [ ! -e "/tmp/.X11-unix/X${display#:}" ] ||
    [ "$(tr -d ' ' <"/tmp/.X${display#:}-lock" 2>/dev/null)" != "$xvfb" ]; then
    echo "idle-cost: Xvfb did not start on $display (or another server holds it):" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

# The machine the figures are taken on.
processor=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null)
machine="${processor:-unknown processor}, $(nproc) cores${PELNORA_SOFT_KERNELS:+, PELNORA_SOFT_KERNELS=$PELNORA_SOFT_KERNELS}"
echo "machine: $machine"

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The clicks that lead from a fresh store to each screen, in the 800 x 600
# window: the name box (a name typed), a face, OK and Play! on the profile
# screen; the firework sign on the front screen; the popup's button, the
# first level and Play! on the map.
tour_front="click 590 276; type Tourist; click 634 350; click 510 528; click 680 528"
declare -A sign=([stall]="180 268" [firework]="180 338" [tiki]="180 408")

# The screen a run's heartbeat names now ("none" before the first write).
heartbeat_screen() { awk '$1 == "screen" { print $2 }' "$1" 2>/dev/null || true; }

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

# measure NAME PROGRAM SETTLE_SECONDS STEPS EXPECTED_SCREEN [ARGS...]
# (no screen expected: a program without the heartbeat)
measure() {
    local name=$1 program=$2 wait=$3 steps=$4 expected=$5
    shift 5
    local clicks=0 reached=
    [ -n "$steps" ] && clicks=$(awk -F';' '{ print NF }' <<<"$steps")
    # The frame report starts once the clicks are done and the last one's
    # screen has settled (each click also waits 0.3 s before it clicks):
    # its frames are the measured screen's.
    local skip
    skip=$(awk -v w="$wait" -v c="$clicks" -v s="$step" 'BEGIN { printf "%.1f", w + c * (s + 0.3) + 1 }')
    mkdir -p "$work/home-$name"
    local beat="$work/$name.heartbeat"
    (cd "$data" && DISPLAY=$display PELNORA_HOME="$work/home-$name" SDL_AUDIODRIVER=dummy PELNORA_HEARTBEAT="$beat" \
        PELNORA_FRAME_REPORT=1 PELNORA_FRAME_REPORT_SKIP="$skip" exec "$program" "$@" >"$work/$name.log" 2>&1) &
    pid=$!
    sleep "$wait"   # start-up, the device wait, loading, the first frames
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "idle-cost: the game ended during start-up:" >&2
        cat "$work/$name.log" >&2
        exit 1
    fi
    if [ -n "$expected" ]; then
        local now
        now=$(heartbeat_screen "$beat")
        case ${now:-none} in
        none | loading)
            echo "idle-cost: $name: the game is still loading after $wait s (raise SETTLE)" >&2
            exit 1
            ;;
        esac
    fi
    [ -n "$steps" ] && tour "$pid" "$steps"
    sleep 1
    if [ -n "$expected" ]; then
        reached=$(heartbeat_screen "$beat")
        if [ "$reached" != "$expected" ]; then
            echo "idle-cost: $name: the clicks reached the ${reached:-unknown} screen, not the $expected screen" >&2
            exit 1
        fi
    fi
    local before after threads gl peak report memory last now i
    # The share of a core is read second by second as well, for its spread.
    before=$(cpu "$pid")
    last=$before
    : >"$work/$name.seconds"
    for ((i = 0; i < seconds; ++i)); do
        sleep 1
        now=$(cpu "$pid")
        awk -v a="$now" -v b="$last" -v t="$ticks" 'BEGIN { printf "%.1f\n", 100 * (a - b) / t }' >>"$work/$name.seconds"
        last=$now
    done
    after=$last
    # Still on that screen once measured.
    [ -n "$expected" ] && reached=$(heartbeat_screen "$beat")
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
    peak=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
    if grep -qE 'swrast_dri|libgallium|_dri\.so|libGLX_mesa' "/proc/$pid/maps"; then gl=yes; else gl=no; fi
    # Resident now, split: anonymous memory (heaps, stacks, the driver's own
    # allocations) with the JIT code the GL driver compiles its shaders to
    # (anonymous pages that may execute) apart, shared images (the window's
    # pixels), file pages, and of these the GL driver's code (Mesa and the
    # LLVM it compiles with), which the game cannot lower.
    local split
    split=$(awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6; perm = $2 }
        /^Rss:/ { rss += $2; if (name ~ /libLLVM|_dri\.so|libgallium|libglapi|libGLX_mesa/) driver += $2
                  if (name ~ /^\/SYSV|^\/memfd:|^\/dev\/shm/ && perm ~ /s$/) shared += $2 }
        /^Anonymous:/ { anon += $2; if (perm ~ /x/) jit += $2 }
        END { printf "%.1f %.1f %.1f %.1f %.1f", rss / 1024, anon / 1024, jit / 1024, shared / 1024, driver / 1024 }' \
        "/proc/$pid/smaps")
    if [ -n "$perfdir" ]; then
        mkdir -p "$perfdir"
        perf record -q -g -F 499 -p "$pid" -o "$perfdir/${name// /-}.data" -- sleep "$seconds" >/dev/null 2>&1 ||
            echo "idle-cost: perf record failed for $name" >&2
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    report=$(grep -m1 '^frame report:' "$work/$name.log" || echo "frame report: none (the run did not end in order)")
    memory=$(grep -m1 '^memory report:' "$work/$name.log" || echo "memory report: none")
    # Which renderer drew the frames and with which kernels ("-" when the
    # program does not say: the static screen).
    local drawer
    drawer=$(sed -n 's/^renderer report: //p' "$work/$name.log" | head -n1)
    drawer=${drawer:--}
    # On GL the textures live in the GL driver's heap: the memory report's
    # texture bytes are that part of the anonymous memory (the rest of the
    # driver's allocations cannot be told from the game's from outside).
    local textures=0
    if [ "$gl" = yes ]; then
        textures=$(grep -oE '[0-9]+ textures [0-9.]+ MiB' <<<"$memory" | awk '{ print $3 }' | head -n1)
        textures=${textures:-0}
    fi
    split=$(awk -v t="$textures" '{ rss = $1; anon = $2; jit = $3; shared = $4; driver = $5
        heap = t < anon - jit ? t : anon - jit
        printf "resident now %.0f MiB: anonymous %.0f MiB (plain %.0f, the GL driver'"'"'s heap for textures %.0f, its JIT code %.1f), shared images %.0f MiB, files %.0f MiB (the GL driver'"'"'s code %.0f MiB)",
               rss, anon, anon - jit - heap, heap, jit, shared, rss - anon - shared, driver }' <<<"$split")
    # Frames a second by the game's frame report, which counts every frame
    # the loop draws and the time from the first one's start to the last
    # one's (the heartbeat is written once a second, so its count is off by
    # up to a second's frames), and the CPU time a frame takes at that rate:
    # a renderer too slow for 60 frames a second draws fewer and so may take
    # less of a core.
    local fps rate
    fps=$(awk 'match($0, /at [0-9.]+ frames a second/) { print substr($0, RSTART + 3, RLENGTH - 19) }' <<<"$report")
    rate=$(awk -v f="${fps:-}" -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" \
        'BEGIN { if (f == "" || f <= 0) { print "frame rate unknown (no frame report)"; exit }
                 printf "%.1f frames a second, %.2f ms of CPU a frame", f, 1000 * (a - b) / t / s / f }')
    # One line a run for the closing table: name, share of a core, busy p95,
    # frames a second, the seconds' shares at their min / median / max, and
    # the screen the heartbeat named.
    local spread
    spread=$(sort -n "$work/$name.seconds" | awk '{ v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f / %.1f / %.1f", v[1], m, v[NR] }')
    awk -v n="$name" -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" -v rp="$report" \
        -v f="${fps:-}" -v sp="$spread" -v on="${reached:-}" -v dr="$drawer" \
        'BEGIN { p95 = "-"; if (match(rp, /p95 [0-9.]+ ms/)) p95 = substr(rp, RSTART + 4, RLENGTH - 7)
                 fps = f != "" && f > 0 ? sprintf("%.1f", f) : "-"
                 printf "%s\t%.1f\t%s\t%s\t%s\t%s\t%s\n", n, 100 * (a - b) / t / s, p95, fps, sp, on, dr }' >>"$work/results"
    awk -v n="$name" -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" -v th="$threads" -v gl="$gl" \
        -v pk="$peak" -v rp="$report" -v mr="$memory" -v sp="$split" \
        -v fr="$rate" -v dr="$drawer" \
        'BEGIN { printf "%-22s %5.1f%% of one core (%s), %d threads, resident peak %s MiB, GL driver loaded: %s\n                       drawn by: %s\n                       %s\n                       %s\n                       %s\n", n, 100 * (a - b) / t / s, fr, th, pk, gl, dr, sp, rp, mr }'
}

# measure_on RENDERER NAME PROGRAM SETTLE STEPS EXPECTED: one run, if that
# renderer is among those asked for.
measure_on() {
    local r=$1
    shift
    case " $renderers " in
    *" $r "*) ;;
    *) return 0 ;;
    esac
    if [ "$r" = opengl ]; then measure "$@" -opengl; else measure "$@"; fi
}

for r in $renderers; do
    case $r in
    default | opengl) ;;
    *) echo "idle-cost: no renderer $r" >&2; exit 2 ;;
    esac
done
measure_on default "static default" "$screen" 3 "" ""
measure_on opengl "static opengl" "$screen" 3 "" ""
for s in $screens; do
    case $s in
    profile) steps= expected=profile ;;
    front) steps=$tour_front expected=front ;;
    stall-map | firework-map | tiki-map)
        steps="$tour_front; click ${sign[${s%-map}]}; click 400 382" expected=map ;;
    stall-level | firework-level | tiki-level)
        steps="$tour_front; click ${sign[${s%-level}]}; click 400 382; click 72 387; click 700 548" expected=level ;;
    *) echo "idle-cost: no screen $s" >&2; exit 2 ;;
    esac
    measure_on default "$s default" "$game" "$settle" "$steps" "$expected"
    measure_on opengl "$s opengl" "$game" "$settle" "$steps" "$expected"
done

# The menus' goal: each screen under 20% of one core on the default
# renderer and 40% on GL, with a frame's busy time under 4 ms at p95, at 60
# frames a second (59 or more by the frame report's count).
echo
echo "machine: $machine"
printf '%-16s %-31s %-31s\n' "goal" "default: < 20%, 4 ms, 60 fps" "opengl: < 40%, 4 ms, 60 fps"
awk -F'\t' '{ split($1, w, " "); screen = w[1]; r = w[2]
        if (screen == "static" || (r != "default" && r != "opengl")) next
        if (!(screen in seen)) { seen[screen] = 1; order[++n] = screen }
        cpu[screen, r] = $2; p95[screen, r] = $3; fps[screen, r] = $4 }
    END { for (i = 1; i <= n; ++i) { s = order[i]; line = sprintf("%-16s", s)
            for (k = 1; k <= 2; ++k) { r = k == 1 ? "default" : "opengl"; limit = k == 1 ? 20 : 40
                if ((s, r) in cpu) {
                    met = cpu[s, r] < limit && p95[s, r] != "-" && p95[s, r] < 4 && fps[s, r] != "-" && fps[s, r] >= 59 ? "met" : "NOT MET"
                    line = line sprintf(" %6.1f%% %6s ms %4s fps %-7s", cpu[s, r], p95[s, r], fps[s, r], met)
                } else line = line sprintf(" %-31s", "not measured") }
            print line } }' "$work/results"
echo "not reached from a fresh store: a level of memory pairs, popping stacks and the fuses (each set's challenge levels, opened by winning the levels before them)"

# The same runs as figures against their goals, in the benches' table (the
# lines also go to PELNORA_BENCH_SUMMARY when it names a file, where `make
# bench` gathers them): the share of a core, its seconds' min / median / max,
# and the evidence that the run showed the screen it measured: the heartbeat
# named it, and the frame report counted the frames of 60 a second.
echo
figures=$(awk -F'\t' '{ split($1, w, " "); screen = w[1]; r = w[2]
        if (screen == "static" || (r != "default" && r != "opengl")) next
        limit = r == "default" ? 20 : 40
        met = $2 < limit && $3 != "-" && $3 < 4 && $4 != "-" && $4 >= 59 ? "met" : "NOT MET"
        work = $6 != "" && $4 != "-" && $4 >= 59 ? "yes" : "NO"
        printf "%-40.40s %-56s %-34s %-7s %s: heartbeat on the %s screen, %s frames a second drawn, busy p95 %s ms, drawn by %s\n",
               screen ", " r ", share of a core", sprintf("< %d%% of a core at 60 fps", limit),
               sprintf("%.1f%%: %s %%", $2, $5), met, work, $6 == "" ? "(none)" : $6, $4, $3, $7 }' "$work/results")
printf '%-40s %-56s %-34s %-7s %s\n' "figure" "goal" "now: figure, min / median / max" "" "scene did its work"
echo "$figures"
if [ -n "${PELNORA_BENCH_SUMMARY:-}" ] && [ -n "$figures" ]; then
    # (The benches before it name the machine already, when they ran.)
    grep -q '^machine ' "$PELNORA_BENCH_SUMMARY" 2>/dev/null ||
        printf '%-40s %s\n' machine "$machine" >>"$PELNORA_BENCH_SUMMARY"
    echo "$figures" >>"$PELNORA_BENCH_SUMMARY"
fi
