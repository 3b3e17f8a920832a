#!/usr/bin/env bash
# The soak run: the real game, built with ASan and UBSan, on the sample data
# under a private Xvfb screen of 800x600, driven by random mouse moves,
# clicks, drags and key presses (xdotool) from the seed SOAK_SEED. Its plan:
# SOAK_MINUTES minutes (10 by default) of play, counted in the frames the
# game draws on its screens at 60 a second, then on until every main screen
# and a level of each game has been reached; SOAK_CAP_MINUTES of wall-clock
# time (six times SOAK_MINUTES by default) end it wherever the plan stands,
# and what it did not reach is told, not failed. The game is started again whenever it
# ends by itself (a click on Quit), on the same settings folder, so profiles
# and progress carry over from run to run.
#
# The first run starts from a store written by the game's own profile code
# (soak-store): four profiles whose campaigns are complete, so every level
# of the maps and every door of the volcano are open from the start. Most
# runs are killed (SIGKILL, as a power cut would end them): at a random
# moment, or in the middle of a save, stopped by libsoak-savestop at the
# n-th step of the store's saves (the temporary file written, synced,
# renamed over the store, the folder synced). The game is stopped
# (SIGSTOP) first, the store copied as it then lies on disk, and then killed;
# then a power cut is applied to the settings folder (power_cut): whatever
# the game wrote since its last sync is dropped, each file's bytes since the
# file's last fsync and, in one cut in two, the folder's changes (files
# made, renamed, removed) since the folder's last fsync, as
# libsoak-savestop keeps them; in the other cut those changes stay, as a
# file system's journal may have written them without the files' bytes.
# The next start's profiles must hold what that copy, the newest saved
# before the kill, holds (or, when the kill came in a save between its
# rename and the folder's sync, what the store held before that save).
# The second run starts on a store cut short (its last line taken away), so
# the game salvages it, copying it aside first; after that run's kill and
# power cut the copy (or the store) must hold the cut file byte for byte.
#
# It fails on
# - any sanitizer report in the game's stderr (UBSan is built to stop at its
#   first report; LeakSanitizer reports at each exit count too),
# - a game that ends with anything but exit code 0,
# - a hang: the heartbeat (PELNORA_HEARTBEAT, written about once a second
#   while frames are drawn) shows no new frame for 10 s, or none appears in
#   the first 120 s of a run, each stretched by the machine's load over its
#   cores,
# - resident memory growth beyond 64 MiB within one run: each run's resident
#   size after its warm-up (the first SOAK_WARMUP seconds after the first
#   screen showed, 30 by default) against its peak afterwards,
# - a settings file that no longer reads after a run (soak-settings: the
#   store's own reader and profile list),
# - a store that lost a save: after a kill and its power cut (or an end), a
#   profile of the newest copy saved before it that the next start does not
#   list, or lists with other money, completed levels, stars or shop
#   features,
# - a damaged store's copy that the power cut left without the damaged
#   file's bytes.
# The main screens (profile, front, map, level, volcano) and the six games'
# levels (the heartbeat's "game" line on the level screen) it reached or not
# are told in the report.
# It prints the inputs sent, the screens reached, the runs, the kills, the
# stores compared after them, the peak memory and what the settings check
# read.
#
# Each chunk of inputs (about a second) begins with a left click on one of
# the button centres the newest heartbeat lists (the clickable widgets a
# click at their centre reaches), when that list is new, before any click
# anywhere can open something else; so the run gets past the profile screen
# and onto the maps, into levels and the volcano. Of the chunk's other
# inputs, 20 in 100 are left clicks anywhere, 49 moves, and the rest right
# clicks, drags and keys. The button is one of those clicked least often on
# that screen, so each screen's ways on all come round (see pick_target for
# the ways on it prefers and the buttons it holds back). A run that has
# stayed on a level for a while leaves it by the pause page
# (leaving_level). The screens and levels reached, with the moment and run,
# go to the work folder's trace, each button picked to its picks.
# The random numbers come from a 15-bit linear congruential generator seeded
# with SOAK_SEED; the game's own timing still varies, so two runs with one
# seed send the same inputs but need not reach the same screens.
#
#   tools/soak/soak.sh [BUILD_DIR]       (default build/check)
#   tools/soak/soak.sh --self-test [BUILD_DIR]
#       checks the detectors themselves, each on a case made to fail it: a
#       damaged settings file, a store that lost a profile and money, a game
#       stopped in its first save, killed, and its store then robbed of a
#       profile, a game whose saves are never synced cut off by a power
#       cut after its first save, a damaged store's copy emptied by one, a
#       sanitizer line, an exit code other than 0, memory that grows, screens
#       and games never reached, and a stopped game found hung.
#       SOAK_SELF_TEST_PARTS picks some of its parts (detectors, first-save,
#       power-cut, cut-copy, hang; all by default), so that the parts that
#       each start the game can run side by side.
set -euo pipefail
cd "$(dirname "$0")/../.."

self_test=0
self_test_parts=${SOAK_SELF_TEST_PARTS:-detectors first-save power-cut cut-copy hang}
self_test_part() { [[ " $self_test_parts " == *" $1 "* ]]; }
if [ "${1:-}" = --self-test ]; then
    self_test=1
    shift
fi
build=${1:-build/check}
minutes=${SOAK_MINUTES:-10}
# The wall-clock time the soak may take at most, however far its plan got.
cap_minutes=${SOAK_CAP_MINUTES:-$(awk -v m="$minutes" 'BEGIN { print m * 6 }')}
seed=${SOAK_SEED:-28041}
warmup=${SOAK_WARMUP:-30}
hang_ms=10000
start_ms=120000
growth_limit_kib=$((64 * 1024))

game=$(realpath "$build/pelnora2")
data=$(realpath "$build/data")
checker=$(realpath "$build/tools/soak/soak-settings")
store_maker=$(realpath "$build/tools/soak/soak-store")
save_stop=$(realpath "$build/tools/soak/libsoak-savestop.so")
for f in "$game" "$checker" "$store_maker" "$save_stop"; do
    [ -x "$f" ] || { echo "soak: $f is not built" >&2; exit 2; }
done
# The event the title screen's Quit sends, from the UI compiler's names.
quit_event=$(sed -n 's/^constexpr int EVL_QUIT = \([0-9]*\);$/\1/p' "$build/ui/UINames.h" 2>/dev/null)
[ -n "$quit_event" ] || { echo "soak: no EVL_QUIT in $build/ui/UINames.h" >&2; exit 2; }
# And the event of the yes to deleting a profile.
delete_event=$(sed -n 's/^constexpr int EVL_PROFILE_CONFIRM_DELETE = \([0-9]*\);$/\1/p' "$build/ui/UINames.h" 2>/dev/null)
[ -n "$delete_event" ] || { echo "soak: no EVL_PROFILE_CONFIRM_DELETE in $build/ui/UINames.h" >&2; exit 2; }
# The ways on from a screen, by the events their buttons send.
declare -A ways_on=()
for way in profile:EVL_PROFILE_REQUEST_LEAVE profile:EVL_PROFILE_CLOSE_PANEL front:EVL_FRONT_SMOOTHIE_MAP \
    front:EVL_FRONT_FIREWORK_MAP front:EVL_FRONT_TIKI_MAP front:EVL_FRONT_VOLCANO map:EVL_MAP_PLAY \
    volcano:EVL_VOLCANO_DOOR_RUN_EASY volcano:EVL_VOLCANO_DOOR_RUN_MEDIUM volcano:EVL_VOLCANO_DOOR_RUN_HARD \
    volcano:EVL_VOLCANO_DOOR_SMOOTHIE volcano:EVL_VOLCANO_DOOR_FIREWORK volcano:EVL_VOLCANO_DOOR_TIKI \
    volcano:EVL_VOLCANO_DOOR_SNAP volcano:EVL_VOLCANO_DOOR_POPPING volcano:EVL_VOLCANO_DOOR_FUSE \
    volcano:EVL_VOLCANO_START_EASY volcano:EVL_VOLCANO_START_MEDIUM volcano:EVL_VOLCANO_START_HARD \
    volcano:EVL_VOLCANO_START; do
    name=${way#*:}
    id=$(sed -n "s/^constexpr int $name = \([0-9]*\);\$/\1/p" "$build/ui/UINames.h" 2>/dev/null)
    [ -n "$id" ] || { echo "soak: no $name in $build/ui/UINames.h" >&2; exit 2; }
    ways_on[${way%%:*}]+="${ways_on[${way%%:*}]:+ }$id"
done
# The game each single challenge's door plays (the builder runs' doors
# play three games in a changing order).
declare -A door_game=()
for way in EVL_VOLCANO_DOOR_SMOOTHIE:stall EVL_VOLCANO_DOOR_FIREWORK:rockets EVL_VOLCANO_DOOR_TIKI:tiki \
    EVL_VOLCANO_DOOR_SNAP:pairs EVL_VOLCANO_DOOR_POPPING:popping EVL_VOLCANO_DOOR_FUSE:fuses; do
    name=${way%%:*}
    id=$(sed -n "s/^constexpr int $name = \([0-9]*\);\$/\1/p" "$build/ui/UINames.h" 2>/dev/null)
    [ -n "$id" ] || { echo "soak: no $name in $build/ui/UINames.h" >&2; exit 2; }
    door_game[$id]=${way#*:}
done
# The title's ways to the volcano, the profile screen and the maps.
event_id() { sed -n "s/^constexpr int $1 = \([0-9]*\);\$/\1/p" "$build/ui/UINames.h" 2>/dev/null; }
volcano_event=$(event_id EVL_FRONT_VOLCANO)
profiles_event=$(event_id EVL_FRONT_PROFILES)
maps_events="$(event_id EVL_FRONT_SMOOTHIE_MAP) $(event_id EVL_FRONT_FIREWORK_MAP) $(event_id EVL_FRONT_TIKI_MAP)"
[ -n "$profiles_event" ] || { echo "soak: no EVL_FRONT_PROFILES in $build/ui/UINames.h" >&2; exit 2; }
# From when on they are the only ones picked (ms on the screen; 5 s when not
# given): the volcano's doors and its pages' starts from the first.
declare -A ways_on_after=([volcano]=0)
# And the event that quits a level (the pause page's Quit, its yes).
quit_level_event=$(sed -n 's/^constexpr int EVL_QUIT_LEVEL = \([0-9]*\);$/\1/p' "$build/ui/UINames.h" 2>/dev/null)
[ -n "$quit_level_event" ] || { echo "soak: no EVL_QUIT_LEVEL in $build/ui/UINames.h" >&2; exit 2; }
[ -f "$data/data.qmp" ] || { echo "soak: no sample data in $data" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "soak: xdotool is not installed" >&2; exit 2; }

# Everything runs on a screen of its own: never on the caller's display.
if [ -z "${SOAK_XVFB:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "soak: xvfb-run is not installed" >&2; exit 2; }
    args=("$build")
    [ "$self_test" = 1 ] && args=(--self-test "$build")
    exec env SOAK_XVFB=1 xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" bash "$0" "${args[@]}"
fi

begin_ms=$(($(date +%s%N) / 1000000))
work=$(realpath -m "${SOAK_WORK:-$build/soak}")
rm -rf "$work"
mkdir -p "$work/home"
beat=$work/heartbeat
stop_note=$work/stopped-at
durable=$work/durable # what a power cut would leave of the settings folder

# ---- The random numbers: a 15-bit LCG, R := a value in [0, n). ----
rng=$seed
R=0
rnd() {
    rng=$(((rng * 1103515245 + 12345) & 0x7fffffff))
    R=$(((rng >> 16) % $1))
}

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# ---- The game's runs. ----
pid=
run=0
run_started=0
first_screen_ms=0
baseline_kib=0
run_peak_kib=0
peak_kib=0
worst_growth_kib=0
worst_growth_text="none measured"
last_frames=-1
last_frame_ms=0
screen=none
screen_ms=0 # when the current screen showed
declare -A screen_seconds=()
screen_order=()
declare -A games_seen=()
visit_game= # the game of the level screen's current visit, once known
visit_ms=0
visit_known=0
required_screens=(profile front map level volcano)
required_games=(rockets stall tiki pairs popping fuses)
unreached= # what of them the soak has not reached yet (check_reached)
screen_changes=0
targets=()
targets_of=      # the run and frame count of the heartbeat that listed them
clicked_of=      # the same of the list the last button click was picked from
failures=()
settings_checks=0
settings_last=
saves=()   # copies of the store file the run saved, oldest first
save_sig=
save_count=0 # copies taken, which name them
total_frames=0
run_frames=0
first_screen_frames=-1 # the run's frame count when its first screen showed
play_frames=0          # frames drawn on the screens of the runs that ended, since their first screens
exits=()
# The kills: each run's plan, and what was killed and compared.
stop_at=0        # the save step libsoak-savestop stops the run at (0: none)
kill_delay_ms=0  # the moment after the first screen the run is killed at (0: never)
kills=0
kills_in_save=0
declare -A kill_steps=()
kills_at_moments=0
stores_compared=0
profiles_compared=0
# The power cuts: how many, with the folder's unsynced changes dropped or
# kept, and the saves found under way at them.
cuts=0
cuts_dropped=0
cuts_kept=0
cuts_in_flight=0
cut_variant= # dropped or kept for every cut; empty: one of the two at random
check_or=()  # the earlier store the next check may find instead, after a cut
skip_syncs=0 # 1: the image leaves the game's syncs out (the self-test)
planted_run=2 # the run that starts on a store cut short
planted=      # the cut file, while that run goes
damaged_checked=0

sanitizer_pattern='ERROR: (Address|Leak)Sanitizer|runtime error:|UndefinedBehaviorSanitizer|AddressSanitizer:|ThreadSanitizer'

# Picks how the next run ends: one in ten ends by itself (or at the soak's
# end); the others are killed 40 to 160 s after their first screen,
# and half of those sooner when they come first to a given step of their
# saves: one of the eight steps of the second and third saves (four a save:
# the temporary file written, synced, renamed over the store, the folder
# synced; the first save is the one at start-up). Short runs also take the
# soak through more screens and levels than one long level would; so does
# the kill of a run still on a level of a game the soak had already reached
# 45 s after it began (kill_when_due), when leaving it (leaving_level) has
# not worked.
plan_run() {
    stop_at=0
    kill_delay_ms=0
    rnd 10
    # The run on a store cut short is killed at a moment after its salvage,
    # which its start makes: 10 to 30 s after its first screen, so that it
    # does not end by itself first.
    if [ $((run + 1)) = "$planted_run" ]; then
        rnd 21
        kill_delay_ms=$(((10 + R) * 1000))
        return 0
    fi
    [ "$R" -ge 1 ] || return 0
    rnd 121
    kill_delay_ms=$(((40 + R) * 1000))
    rnd 2
    [ "$R" = 0 ] || return 0
    rnd 8
    stop_at=$((5 + R))
}

start_game() {
    run=$((run + 1))
    rm -f "$beat" "$stop_note"
    rm -rf "$durable"
    mkdir -p "$durable"
    [ "$run" != "$planted_run" ] || plant_damage
    local err=$work/run-$run.stderr
    # The save stopper comes before the sanitizers' runtime, which then must
    # not insist on being first.
    (cd "$data" && exec env PELNORA_HOME="$work/home" PELNORA_HEARTBEAT="$beat" SDL_AUDIODRIVER=dummy \
        LD_PRELOAD="$save_stop" SOAK_STOP_AT="$stop_at" SOAK_STOP_FOLDER="$work/home" SOAK_STOP_NOTE="$stop_note" \
        SOAK_DURABLE="$durable" SOAK_SKIP_SYNCS="$skip_syncs" \
        ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=16:malloc_context_size=20:allocator_release_to_os_interval_ms=500:verify_asan_link_order=0" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$game" >"$work/run-$run.stdout" 2>"$err") &
    pid=$!
    run_started=$(now_ms)
    first_screen_ms=0
    baseline_kib=0
    run_peak_kib=0
    last_frames=-1
    last_frame_ms=$run_started
    run_frames=0
    first_screen_frames=-1
    screen=none
    visit_game=
}

fail() {
    failures+=("$1")
    echo "soak: FAULT: $1"
}

# Whether some fault found matches the pattern. (Not printf into grep -q:
# under pipefail, grep leaving at its first match can kill printf with
# SIGPIPE, and the pipeline then fails as if nothing matched.)
failed_with() {
    local all
    all=$(printf '%s\n' "${failures[@]}")
    grep -q -- "$1" <<<"$all"
}

# Reads the heartbeat: frames, screen and targets.
read_heartbeat() {
    [ -f "$beat" ] || return 0
    local key value frames=-1 name=none game=none
    targets=()
    {
        while read -r key value; do
            case $key in
            frames) frames=$value ;;
            screen) name=$value ;;
            game) game=$value ;;
            targets) read -r -a targets <<<"$value" ;;
            esac
        done
    } <"$beat" 2>/dev/null || return 0
    targets_of=$run:$frames
    local t
    t=$(now_ms)
    if [ "$frames" != "$last_frames" ] && [ "$frames" -ge 0 ]; then
        run_frames=$frames
        last_frames=$frames
        last_frame_ms=$t
    fi
    if [ "$name" != "$screen" ]; then
        echo "$(((t - begin_ms) / 1000)) run $run $name" >>"$work/trace"
        screen=$name
        screen_ms=$t
        screen_changes=$((screen_changes + 1))
        [ -n "${screen_seconds[$name]+set}" ] || { screen_seconds[$name]=0; screen_order+=("$name"); }
    fi
    # A level visit: its start, and whether its game was reached before it.
    if [ "$name" != level ]; then
        visit_game=
    elif [ -z "$visit_game" ]; then
        visit_game=$game
        visit_ms=$t
        [ "$game" = none ] || echo "$(((t - begin_ms) / 1000)) run $run level of $game" >>"$work/trace"
        visit_known=0
        [ "$game" = none ] || [ -z "${games_seen[$game]+set}" ] || visit_known=1
        [ "$game" != none ] || visit_game=
    fi
    [ "$game" = none ] || games_seen[$game]=1
    if [ "$first_screen_ms" = 0 ] && [ "$name" != loading ] && [ "$name" != none ]; then
        first_screen_ms=$t
        first_screen_frames=$frames
    fi
}

# The frames drawn on the game's screens so far, over every run: the soak's
# measure of play, which a slow machine only makes take longer.
played_frames() {
    local now=0
    [ "$first_screen_frames" -lt 0 ] || now=$((run_frames - first_screen_frames))
    echo $((play_frames + now))
}

# Samples the run's resident size; after the warm-up the first sample is
# the baseline and the later ones raise its peak.
sample_memory() {
    local rss
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$rss" ] || return 0
    [ "$rss" -gt "$peak_kib" ] && peak_kib=$rss
    [ "$first_screen_ms" != 0 ] || return 0
    local t
    t=$(now_ms)
    [ $((t - first_screen_ms)) -ge $((warmup * 1000)) ] || return 0
    if [ "$baseline_kib" = 0 ]; then
        baseline_kib=$rss
        run_peak_kib=$rss
        return 0
    fi
    [ "$rss" -gt "$run_peak_kib" ] && run_peak_kib=$rss
    local growth=$((run_peak_kib - baseline_kib))
    if [ "$growth" -gt "$worst_growth_kib" ]; then
        worst_growth_kib=$growth
        worst_growth_text="run $run: $((baseline_kib / 1024)) MiB after warm-up, peak $((run_peak_kib / 1024)) MiB"
    fi
    if [ "$growth" -gt "$growth_limit_kib" ]; then
        fail "run $run: resident memory grew by $((growth / 1024)) MiB after warm-up (limit 64 MiB)"
    fi
}

sanitizer_run=-1 # the run whose report was already told
check_sanitizers() {
    local err=$work/run-$run.stderr
    [ "$sanitizer_run" != "$run" ] || return 1
    if grep -qE "$sanitizer_pattern" "$err" 2>/dev/null; then
        sanitizer_run=$run
        fail "run $run: sanitizer report in $err:"
        grep -E -m 5 -A 12 "$sanitizer_pattern" "$err" | sed 's/^/    /'
        return 1
    fi
    return 0
}

# Copies the store file when the run has saved it since the last look: each
# save replaces the file whole, so a copy is one save as the game wrote it.
# The newest three are kept.
capture_save() {
    local file=$work/home/registry.reg sig copy
    sig=$(stat -c '%i %s %.9Y' "$file" 2>/dev/null) || return 0
    [ "$sig" != "$save_sig" ] || return 0
    save_sig=$sig
    save_count=$((save_count + 1))
    copy=$work/saved-$save_count-run-$run.reg
    cp "$file" "$copy" 2>/dev/null || return 0
    saves+=("$copy")
    if [ "${#saves[@]}" -gt 3 ]; then
        rm -f "${saves[0]}"
        saves=("${saves[@]:1}")
    fi
}

check_settings() {
    settings_checks=$((settings_checks + 1))
    if settings_last=$("$checker" "$work/home" "${saves[@]}" "${check_or[@]}" 2>&1); then
        :
    else
        fail "after run $run the settings do not read or lost what was saved: $settings_last"
    fi
}

# Cuts the power of the killed run: the settings folder becomes what
# libsoak-savestop kept of it ($durable). Dropped: only the names the folder
# held at its last sync, each with its file's bytes as last synced. Kept:
# the names as they are, each file with its bytes as last synced. A file
# the library never saw keeps its bytes. When a save was under way (its
# rename done, the folder not yet synced), the check after the cut may find
# the store as it was before that save instead (check_or).
power_cut() {
    local home=$work/home variant=$cut_variant id name ino f
    check_or=()
    [ -f "$durable/names" ] && [ -f "$durable/ids" ] || return 0
    if [ -z "$variant" ]; then
        rnd 2
        variant=dropped
        [ "$R" = 0 ] || variant=kept
    fi
    cuts=$((cuts + 1))
    if [ "$variant" = dropped ]; then
        cuts_dropped=$((cuts_dropped + 1))
        find "$home" -maxdepth 1 -type f -delete
        while read -r id name; do
            if [ -f "$durable/$id" ]; then cp "$durable/$id" "$home/$name"; else : >"$home/$name"; fi
        done <"$durable/names"
    else
        cuts_kept=$((cuts_kept + 1))
        local -A id_of=()
        while read -r ino id; do id_of[$ino]=$id; done <"$durable/ids"
        for f in "$home"/*; do
            [ -f "$f" ] || continue
            id=${id_of[$(stat -c %i "$f")]:-}
            [ -n "$id" ] || continue
            if [ -f "$durable/$id" ]; then cp "$durable/$id" "$f"; else : >"$f"; fi
        done
    fi
    if [ "$(cat "$durable/inflight" 2>/dev/null)" = 1 ] && [ -f "$durable/replaced" ]; then
        cuts_in_flight=$((cuts_in_flight + 1))
        cp "$durable/replaced" "$work/before-cut-$run.reg"
        check_or=(--or "$work/before-cut-$run.reg")
    fi
    echo "soak:   power cut: the folder's unsynced changes $variant$([ ${#check_or[@]} = 0 ] || echo ", a save under way")"
}

# Cuts the store short before its run starts: its last line, which tells a
# whole file, goes, so the game salvages it and first copies it aside.
plant_damage() {
    local file=$work/home/registry.reg
    planted=
    [ "$(tail -n 1 "$file" 2>/dev/null)" = "; End of the settings." ] || {
        echo "soak: the store does not end as the game writes it; run $run starts on it whole"
        return 0
    }
    planted=$work/planted-run-$run.reg
    head -n -1 "$file" >"$planted"
    cp "$planted" "$file"
    echo "soak: run $run starts on the store cut short ($(stat -c %s "$planted") bytes)"
}

# After the run on a store cut short: the cut file must lie whole in the
# folder, as its copy or still as the store, whatever the power cut left.
# The copies then go to the work folder, for the settings check takes a
# copy beside the store for damage it did not expect.
check_planted() {
    [ -n "$planted" ] || return 0
    local f found=
    damaged_checked=$((damaged_checked + 1))
    for f in "$work/home"/registry.reg.damaged-* "$work/home/registry.reg"; do
        [ -f "$f" ] && cmp -s "$f" "$planted" && found=$f
    done
    if [ -n "$found" ]; then
        echo "soak:   the store cut short lies whole in $(basename "$found")"
    else
        fail "run $run: the store cut short is not whole in the folder after the power cut (copies: $(cd "$work/home" && ls -l registry.reg.damaged-* 2>/dev/null | awk '{ printf "%s %s bytes; ", $9, $5 }'))"
    fi
    mkdir -p "$work/salvaged"
    for f in "$work/home"/registry.reg.damaged-*; do
        [ -f "$f" ] && mv "$f" "$work/salvaged/"
    done
    planted=
}

# Whether the run's process is stopped (by libsoak-savestop, or the soak).
stopped() {
    local stat
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" = T ]
}

# Kills the stopped run as a power cut would, after copying the store as
# the game left it: the newest save before the kill, which the next start
# must hold. Then the run ends and its store is checked against that copy.
kill_stopped_run() {
    local what=$1
    kills=$((kills + 1))
    capture_save
    kill -KILL "$pid" 2>/dev/null || true
    echo "soak: run $run killed $what after $((($(now_ms) - run_started) / 1000)) s on '$screen'"
    finish_run kill
    local n
    n=$(sed -n 's/^settings: \([0-9]*\) profiles of .* compared.*/\1/p' <<<"$settings_last" | tail -n 1)
    echo "soak:   the next start against the copy: $(grep ' compared' <<<"$settings_last" | tail -n 1 || echo "no profile compared")"
    if [ -n "$n" ]; then
        stores_compared=$((stores_compared + 1))
        profiles_compared=$((profiles_compared + n))
    fi
}

# Kills the run when it stopped in a save, or when its moment has come.
kill_when_due() {
    if stopped; then
        local step
        step=$(cat "$stop_note" 2>/dev/null) || step="unknown step"
        step=${step%% *}
        kills_in_save=$((kills_in_save + 1))
        kill_steps[$step]=$((${kill_steps[$step]:-0} + 1))
        kill_stopped_run "in a save (step $stop_at: $(cat "$stop_note" 2>/dev/null))"
        return 0
    fi
    local why="at a random moment" t
    t=$(now_ms)
    if [ -n "$visit_game" ] && [ "$visit_known" = 1 ] && [ $((t - visit_ms)) -ge 45000 ]; then
        why="after 45 s on a level of $visit_game, reached before"
    else
        [ "$kill_delay_ms" != 0 ] && [ "$first_screen_ms" != 0 ] || return 1
        [ $((t - first_screen_ms)) -ge "$kill_delay_ms" ] || return 1
    fi
    kill -STOP "$pid" 2>/dev/null || return 1
    local waited=0
    while ! stopped && [ "$waited" -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    kills_at_moments=$((kills_at_moments + 1))
    kill_stopped_run "$why"
    return 0
}

# Ends a run that has ended (or ends it: the last run, or a hung one).
finish_run() {
    local how=$1 code=0
    if [ "$how" = stop ]; then
        kill -TERM "$pid" 2>/dev/null || true
        local waited=0
        while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 300 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        if kill -0 "$pid" 2>/dev/null; then
            fail "run $run did not end within 30 s of SIGTERM"
            kill -KILL "$pid" 2>/dev/null || true
        fi
    elif [ "$how" = kill ]; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || code=$?
    # A killed run's store was copied before the kill: a copy taken now
    # would only be the store compared with itself. The kill is a power cut.
    check_or=()
    if [ "$how" = kill ]; then
        power_cut
    else
        capture_save
    fi
    [ "$run" != "$planted_run" ] || check_planted
    exits+=("$code")
    total_frames=$((total_frames + run_frames))
    [ "$first_screen_frames" -lt 0 ] || play_frames=$((play_frames + run_frames - first_screen_frames))
    first_screen_frames=-1
    if [ "$how" != kill ] && [ "$code" != 0 ]; then
        fail "run $run ended with exit code $code (stderr: $work/run-$run.stderr)"
        tail -n 20 "$work/run-$run.stderr" | sed 's/^/    /'
    fi
    check_sanitizers || true
    check_settings
    check_or=()
    # The next run starts from what this one left.
    if [ "${#saves[@]}" -gt 1 ]; then
        rm -f "${saves[@]:0:${#saves[@]}-1}"
        saves=("${saves[-1]}")
    fi
    pid=
}

# The main screens and games' levels the soak has not reached yet, into
# `unreached`; false when there are some.
check_reached() {
    local s
    unreached=
    for s in "${required_screens[@]}"; do
        [ -n "${screen_seconds[$s]+set}" ] || unreached+="${unreached:+, }screen $s"
    done
    for s in "${required_games[@]}"; do
        [ -n "${games_seen[$s]+set}" ] || unreached+="${unreached:+, }a level of $s"
    done
    [ -z "$unreached" ]
}

# How much slower than an idle machine this one runs just now, in
# hundredths: the load of the last minute over the cores, never below 1. The
# limits of a hang stretch by it, so that a game a loaded machine only
# slows down is not taken for a hung one.
slowness() {
    awk -v cores="$(nproc)" '{ f = $1 / cores; printf "%d", (f < 1 ? 1 : f) * 100 }' /proc/loadavg
}
worst_slowness=100

# Whether the run is hung; prints what it knows when it is.
hung() {
    local t limit=$hang_ms slow
    t=$(now_ms)
    [ "$last_frames" -lt 0 ] && limit=$start_ms
    [ $((t - last_frame_ms)) -gt "$limit" ] || return 1
    slow=$(slowness)
    [ "$slow" -le "$worst_slowness" ] || worst_slowness=$slow
    limit=$((limit * slow / 100))
    [ $((t - last_frame_ms)) -gt "$limit" ] || return 1
    if [ "$last_frames" -lt 0 ]; then
        fail "run $run: no frame within $((limit / 1000)) s of its start"
    else
        fail "run $run: no frame drawn for $(((t - last_frame_ms) / 1000)) s (last heartbeat: $last_frames frames on '$screen')"
    fi
    if command -v gdb >/dev/null; then
        gdb -p "$pid" -batch -ex 'thread apply all bt' >"$work/run-$run.stacks" 2>&1 || true
        echo "    stacks in $work/run-$run.stacks"
    fi
    return 0
}

# ---- The inputs. ----
n_clicks=0
n_target_clicks=0
n_right=0
n_moves=0
n_drags=0
n_keys=0
n_fkeys=0
n_leaves=0
letters=(a b c d e f g h i j k l m n o p q r s t u v w x y z)
keys=(Escape space Return BackSpace Tab Up Down Left Right)

# Picks a listed button to click into picked_x, picked_y: one of those
# clicked least often on this screen, so every button of a screen comes
# round in turn and a screen's few ways onwards are not left to chance.
# Left out: the title screen's Quit while the run is planned to be killed
# and in a run's first minute, so runs last long enough to reach the
# levels (the runs that end by themselves still end on it); and the yes to
# a profile's deletion while the store holds two profiles or fewer, so the
# run keeps a profile whose maps and doors are open. After 5 s on the
# title, the profile screen or a map, and from the first on the volcano, only
# the screen's ways on are picked (ways_on): the title's maps and volcano;
# the player list's Play and the new profile panel's way back to the list,
# which a run that types no names cannot get past; the map's Play, which
# starts the level its buttons chose; the volcano's doors and its pages'
# starts (its Back and Close are left to the clicks anywhere and Escape).
# The title leads first to the profile screen and a map while the soak has
# not reached them, then two picks in three go to the volcano, and there
# the doors of the games the soak has not reached yet come first
# (door_game). False when none is left.
declare -A clicked=()
picked_x=0
picked_y=0
pick_target() {
    local t kept=() quit_ok=1 delete_ok=1 n i c best=-1 chosen=
    [ "$kill_delay_ms" = 0 ] && [ $(($(now_ms) - first_screen_ms)) -ge 60000 ] || quit_ok=0
    if [ "$screen" = profile ]; then
        n=$(grep -c '\\users\\[^\\]*\]$' "$work/home/registry.reg" 2>/dev/null) || n=0
        [ "$n" -gt 2 ] || delete_ok=0
    fi
    for t in "${targets[@]}"; do
        [ "$quit_ok" = 1 ] || [ "${t##*,}" != "$quit_event" ] || continue
        [ "$delete_ok" = 1 ] || [ "${t##*,}" != "$delete_event" ] || continue
        kept+=("$t")
    done
    # The title leads first to a main screen the soak has not reached: the
    # profile screen, then a map.
    if [ "$screen" = front ]; then
        local wanted=
        if [ -z "${screen_seconds[profile]+set}" ]; then
            wanted=" $profiles_event "
        elif [ -z "${screen_seconds[map]+set}" ]; then
            wanted=" $maps_events "
        fi
        if [ -n "$wanted" ]; then
            local first=()
            for t in "${kept[@]}"; do
                [[ "$wanted" != *" ${t##*,} "* ]] || first+=("$t")
            done
            [ "${#first[@]}" -eq 0 ] || kept=("${first[@]}")
        fi
    fi
    if [ "${#kept[@]}" -gt 1 ] && [ -n "${ways_on[$screen]:-}" ] &&
        [ $(($(now_ms) - screen_ms)) -ge "${ways_on_after[$screen]:-5000}" ]; then
        local onward=()
        for t in "${kept[@]}"; do
            [[ " ${ways_on[$screen]} " != *" ${t##*,} "* ]] || onward+=("$t")
        done
        [ "${#onward[@]}" -eq 0 ] || kept=("${onward[@]}")
    fi
    n=${#kept[@]}
    [ "$n" -gt 0 ] || return 1
    # On the volcano, the doors of the games not reached yet first.
    if [ "$screen" = volcano ]; then
        local not_seen=()
        for t in "${kept[@]}"; do
            c=${door_game[${t##*,}]:-}
            [ -z "$c" ] || [ -n "${games_seen[$c]+set}" ] || not_seen+=("$t")
        done
        [ "${#not_seen[@]}" -eq 0 ] || kept=("${not_seen[@]}")
        n=${#kept[@]}
    fi
    # Then the title sends two picks in three to the volcano, whose doors
    # lead to every game (the maps' levels are mostly their set's own game).
    if [ "$screen" = front ] && [ "$n" -gt 1 ]; then
        for t in "${kept[@]}"; do
            [ "${t##*,}" = "$volcano_event" ] || continue
            rnd 3
            [ "$R" -lt 2 ] || break
            kept=("$t")
            n=1
            break
        done
    fi
    rnd "$n"
    for ((i = 0; i < n; i++)); do
        t=${kept[$(((R + i) % n))]}
        c=${clicked[$screen $t]:-0}
        if [ "$best" -lt 0 ] || [ "$c" -lt "$best" ]; then
            best=$c
            chosen=$t
        fi
    done
    clicked[$screen $chosen]=$((best + 1))
    echo "$((($(now_ms) - begin_ms) / 1000)) $screen $chosen (clicked $best before; of ${targets[*]})" >>"$work/picks"
    picked_x=${chosen%%,*}
    chosen=${chosen#*,}
    picked_y=${chosen%%,*}
    return 0
}

# Whether the run should leave the level it plays: after 8 s on a level
# of a game the soak reached before this visit, 20 s on one it reached
# with it. Levels played to their end by random input take minutes; leaving
# sooner takes the soak into more levels and games within its time.
leaving_level() {
    [ -n "$visit_game" ] || return 1
    local stay=20000
    [ "$visit_known" = 0 ] || stay=8000
    [ $(($(now_ms) - visit_ms)) -ge "$stay" ]
}

# Adds about a second of inputs to the array `cmd` (one xdotool call).
# While the run leaves a level, each chunk begins with the way out a player
# takes: a click on a listed button that quits the level (the pause page's
# Quit and its confirmation's yes), or else Escape, which opens the pause
# page.
plan_chunk() {
    cmd=()
    local i n x y k pause t
    if leaving_level; then
        local out=
        for t in "${targets[@]}"; do
            [ "${t##*,}" != "$quit_level_event" ] || out=$t
        done
        if [ -n "$out" ]; then
            x=${out%%,*}
            out=${out#*,}
            cmd+=(mousemove "$x" "${out%%,*}" click 1 sleep 0.4)
            clicked_of=$targets_of
            n_clicks=$((n_clicks + 1))
            n_target_clicks=$((n_target_clicks + 1))
        else
            cmd+=(key Escape sleep 0.4)
            n_keys=$((n_keys + 1))
        fi
        n_leaves=$((n_leaves + 1))
    fi
    # A new list's button click comes first, before a click anywhere can
    # open something else (a door's page, which then holds every click).
    if [ "$targets_of" != "$clicked_of" ] && pick_target; then
        clicked_of=$targets_of
        cmd+=(mousemove "$picked_x" "$picked_y" click 1 sleep 0.1)
        n_clicks=$((n_clicks + 1))
        n_target_clicks=$((n_target_clicks + 1))
    fi
    rnd 6
    n=$((6 + R))
    for ((i = 0; i < n; i++)); do
        rnd 100
        if [ "$R" -lt 40 ]; then
            # One button click for each list: a click may change the screen,
            # and until the next heartbeat the list is the old screen's.
            rnd 800
            x=$R
            rnd 600
            cmd+=(mousemove "$x" "$R")
            n_moves=$((n_moves + 1))
        elif [ "$R" -lt 60 ]; then
            rnd 800
            x=$R
            rnd 600
            y=$R
            cmd+=(mousemove "$x" "$y" click 1)
            n_clicks=$((n_clicks + 1))
        elif [ "$R" -lt 63 ]; then
            rnd 800
            x=$R
            rnd 600
            y=$R
            cmd+=(mousemove "$x" "$y" click 3)
            n_right=$((n_right + 1))
        elif [ "$R" -lt 72 ]; then
            rnd 800
            x=$R
            rnd 600
            y=$R
            cmd+=(mousemove "$x" "$y")
            n_moves=$((n_moves + 1))
        elif [ "$R" -lt 82 ]; then
            rnd 800
            x=$R
            rnd 600
            y=$R
            cmd+=(mousemove "$x" "$y" mousedown 1)
            rnd 4
            for ((k = 0; k <= R; k++)); do
                rnd 160
                x=$((x + R - 80))
                rnd 160
                y=$((y + R - 80))
                x=$((x < 0 ? 0 : (x > 799 ? 799 : x)))
                y=$((y < 0 ? 0 : (y > 599 ? 599 : y)))
                cmd+=(sleep 0.05 mousemove "$x" "$y")
            done
            cmd+=(sleep 0.05 mouseup 1)
            n_drags=$((n_drags + 1))
        elif [ "$R" -lt 91 ]; then
            # No letters on the profile screen: typed names would make new
            # profiles, on which the maps' later levels and the volcano are
            # closed again.
            if [ "$screen" = profile ]; then
                rnd "${#keys[@]}"
                cmd+=(key "${keys[$R]}")
            else
                rnd "${#letters[@]}"
                cmd+=(key "${letters[$R]}")
            fi
            n_keys=$((n_keys + 1))
        elif [ "$R" -lt 99 ]; then
            rnd "${#keys[@]}"
            cmd+=(key "${keys[$R]}")
            n_keys=$((n_keys + 1))
        else
            rnd 12
            cmd+=(key "F$((R + 1))")
            n_keys=$((n_keys + 1))
            n_fkeys=$((n_fkeys + 1))
        fi
        rnd 20
        pause=$((2 + R))
        cmd+=(sleep "0.$(printf %02d "$pause")")
    done
}

print_report() {
    local s list= games="${!games_seen[*]}"
    for s in "${screen_order[@]}"; do
        list+="${list:+, }$s (${screen_seconds[$s]} s)"
    done
    echo "soak: ---- report ----"
    echo "soak: seed $seed, build $build; plan: $minutes minutes of play ($plan_frames frames) and every main screen and game; ran $(((end_ms - begin_ms) / 1000)) s of at most $cap_minutes minutes, $(played_frames) frames of play"
    echo "soak: inputs: $((n_clicks + n_right + n_moves + n_drags + n_keys)) sent: $n_clicks left clicks ($n_target_clicks on listed buttons), $n_right right clicks, $n_moves moves, $n_drags drags, $n_keys key presses ($n_fkeys F-keys); $n_leaves inputs made to leave a level"
    echo "soak: screens reached: ${list:-none}; $screen_changes screen changes"
    echo "soak: games' levels reached: ${games:-none}"
    echo "soak: runs: $run ($((run - 1)) restarts); exit codes: ${exits[*]:-none}; $total_frames frames drawn"
    local steps=
    for s in "${!kill_steps[@]}"; do steps+="${steps:+, }${kill_steps[$s]} at $s"; done
    echo "soak: kills: $kills ($kills_in_save in a save${steps:+: $steps}; $kills_at_moments at random moments); stores compared after a kill: $stores_compared ($profiles_compared profiles)"
    echo "soak: power cuts: $cuts ($cuts_dropped with the folder's unsynced changes dropped, $cuts_kept kept; $cuts_in_flight with a save under way); damaged stores' copies checked after one: $damaged_checked"
    [ "$worst_slowness" -le 100 ] ||
        echo "soak: a run drew no frame for over $((hang_ms / 1000)) s (or $((start_ms / 1000)) s at its start) on a machine up to $((worst_slowness / 100)).$(printf %02d $((worst_slowness % 100))) times over its cores; the limit of a hang stretched by that"
    echo "soak: memory: resident peak $((peak_kib / 1024)) MiB; largest growth after warm-up $((worst_growth_kib / 1024)) MiB ($worst_growth_text); limit 64 MiB"
    echo "soak: settings checked after $settings_checks runs; last: $settings_last"
    local short=
    [ "$(played_frames)" -ge "$plan_frames" ] || short="$(played_frames) of its $plan_frames frames of play"
    [ -z "$unreached" ] || short+="${short:+; }never reached $unreached"
    [ -z "$short" ] || [ ${#failures[@]} -ne 0 ] ||
        echo "soak: the time cap came before the plan was done: $short (not a fault; a longer SOAK_CAP_MINUTES lets a slow machine finish it)"
    if [ ${#failures[@]} -eq 0 ]; then
        echo "soak: nothing found"
    else
        echo "soak: FAILED, ${#failures[@]} faults:"
        for s in "${failures[@]}"; do echo "soak:   $s"; done
        echo "soak: the runs' stderr and the settings folder are in $work"
    fi
}

cleanup() {
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null || true
}
trap cleanup EXIT

# ---- The self-test: each detector on a fault made for it. ----
if [ "$self_test" = 1 ]; then
    ok=1
    planted_run=0
    if self_test_part detectors; then
        echo "soak self-test: a damaged settings file"
        mkdir -p "$work/damaged"
        printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\n"x"=dword:zz\n' >"$work/damaged/registry.reg"
        if "$checker" "$work/damaged" >/dev/null 2>&1; then
            echo "soak self-test: the damaged file was taken as whole"
            ok=0
        fi
        echo "soak self-test: a store that lost a profile and money the run saved"
        mkdir -p "$work/lost"
        store_head='REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\users\\Ann]\n"m"=dword:%08x\n"timeStamp"=dword:60000001\n'
        # shellcheck disable=SC2059
        printf "$store_head" 100 >"$work/lost/registry.reg"
        # shellcheck disable=SC2059
        { printf "$store_head" 500; printf '\n[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\users\\Bob]\n"m"=dword:00000007\n'; } >"$work/lost/saved.reg"
        lost=$("$checker" "$work/lost" "$work/lost/saved.reg" 2>&1) && lost_rc=0 || lost_rc=$?
        if [ "$lost_rc" != 1 ] || ! grep -q '"Bob".*not in the list' <<<"$lost" || ! grep -q '"Ann" m is 100' <<<"$lost"; then
            echo "soak self-test: the lost profile and money were not found: $lost"
            ok=0
        fi
        cp "$work/lost/saved.reg" "$work/lost/registry.reg"
        if ! "$checker" "$work/lost" "$work/lost/saved.reg" >/dev/null 2>&1; then
            echo "soak self-test: a store holding what was saved was taken as lost"
            ok=0
        fi
    fi
    if self_test_part first-save; then
        echo "soak self-test: a game stopped in its first save, killed, and its store robbed of a profile"
        rm -rf "$work/home"
        mkdir -p "$work/home"
        "$store_maker" "$work/home"
        saves=()
        save_sig=
        capture_save
        stop_at=1 # the write of the start-up save's temporary file
        kill_delay_ms=0
        start_game
        t0=$(now_ms)
        while ! stopped && kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - t0)) -lt "$start_ms" ]; do
            sleep 0.2
        done
        if stopped; then
            kill_when_due >/dev/null
            if [ ${#failures[@]} -ne 0 ] || [ "$stores_compared" != 1 ] || [ "$profiles_compared" != 4 ]; then
                echo "soak self-test: the killed run's store was not compared whole with its copy: ${failures[*]} $settings_last"
                ok=0
            fi
            "$store_maker" --remove Tide "$work/home" || { echo "soak self-test: no profile Tide to remove"; ok=0; }
            check_settings >/dev/null
            if ! failed_with '"Tide".*not in the list'; then
                echo "soak self-test: the profile removed after the kill was not found lost: $settings_last"
                ok=0
            fi
        else
            echo "soak self-test: the game did not stop in its first save"
            ok=0
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
        pid=
        failures=()
        stop_at=0
    fi
    if self_test_part power-cut; then
        echo "soak self-test: a game whose saves are never synced, cut off by a power cut in its first save's folder sync"
        rm -rf "$work/home"
        mkdir -p "$work/home"
        "$store_maker" "$work/home"
        saves=()
        save_sig=
        capture_save
        stop_at=4 # the folder's sync after the start-up save's rename
        skip_syncs=1
        cut_variant=kept
        start_game
        t0=$(now_ms)
        while ! stopped && kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - t0)) -lt "$start_ms" ]; do
            sleep 0.2
        done
        if stopped; then
            kill_when_due >/dev/null
            if ! failed_with '"Soak".*not in the list'; then
                echo "soak self-test: the save the cut emptied was not found lost: ${failures[*]} $settings_last"
                ok=0
            fi
        else
            echo "soak self-test: the game did not stop in its first save"
            ok=0
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
        pid=
        failures=()
        stop_at=0
    fi
    if self_test_part cut-copy; then
        echo "soak self-test: a damaged store's copy never synced, emptied by a power cut"
        skip_syncs=1
        cut_variant=kept
        rm -rf "$work/home"
        mkdir -p "$work/home"
        "$store_maker" "$work/home"
        saves=()
        save_sig=
        capture_save
        planted_run=$((run + 1))
        start_game
        [ -n "$planted" ] || { echo "soak self-test: the store was not cut short"; ok=0; }
        t0=$(now_ms)
        while [ "$first_screen_ms" = 0 ] && kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - t0)) -lt "$start_ms" ]; do
            sleep 0.5
            read_heartbeat
        done
        if [ "$first_screen_ms" != 0 ] && kill -STOP "$pid" 2>/dev/null; then
            while ! stopped; do sleep 0.1; done
            kill_stopped_run "at a moment" >/dev/null
            if ! failed_with "the store cut short is not whole"; then
                echo "soak self-test: the emptied copy was not found: ${failures[*]}"
                ok=0
            fi
        else
            echo "soak self-test: the game on the store cut short showed no screen"
            ok=0
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
        pid=
        failures=()
        planted_run=0
        skip_syncs=0
        cut_variant=
        rm -rf "$work/home"
        mkdir -p "$work/home"
    fi
    if self_test_part detectors; then
        echo "soak self-test: a sanitizer line"
        run=0
        echo "src/x.cpp:1:2: runtime error: signed integer overflow" >"$work/run-0.stderr"
        if check_sanitizers >/dev/null; then
            echo "soak self-test: the sanitizer line was not found"
            ok=0
        fi
        failures=()
        echo "soak self-test: an exit code other than 0"
        mkdir -p "$work/home"
        run=0
        (exit 3) &
        pid=$!
        finish_run ended >/dev/null
        if ! failed_with "exit code 3"; then
            echo "soak self-test: the exit code 3 was not found"
            ok=0
        fi
        failures=()
        echo "soak self-test: memory that grows after the warm-up"
        bash -c 'sleep 1; x=$(head -c 100000000 /dev/zero | tr "\0" a); sleep 5' &
        pid=$!
        first_screen_ms=$(($(now_ms) - warmup * 1000 - 1))
        baseline_kib=0
        t0=$(now_ms)
        while kill -0 "$pid" 2>/dev/null && [ ${#failures[@]} -eq 0 ] && [ $(($(now_ms) - t0)) -lt 8000 ]; do
            sample_memory >/dev/null
            sleep 0.2
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=
        if ! failed_with "resident memory grew"; then
            echo "soak self-test: the growth was not found"
            ok=0
        fi
        failures=()
        echo "soak self-test: screens and games never reached"
        screen_seconds=([profile]=1 [front]=1 [map]=1 [level]=1)
        games_seen=([rockets]=1 [stall]=1 [tiki]=1 [pairs]=1 [popping]=1)
        if check_reached || [ "$unreached" != "screen volcano, a level of fuses" ]; then
            echo "soak self-test: the volcano and the fuses were not found missing: $unreached"
            ok=0
        fi
        screen_seconds[volcano]=1
        games_seen[fuses]=1
        if ! check_reached; then
            echo "soak self-test: everything reached was found missing: $unreached"
            ok=0
        fi
        screen_seconds=()
        games_seen=()
        failures=()
    fi
    if self_test_part hang; then
        echo "soak self-test: a game stopped after its first screen"
        rm -rf "$work/home"
        mkdir -p "$work/home"
        start_game
        t0=$(now_ms)
        while [ "$first_screen_ms" = 0 ] && [ $(($(now_ms) - t0)) -lt "$start_ms" ]; do
            sleep 0.5
            read_heartbeat
        done
        [ "$first_screen_ms" != 0 ] || { echo "soak self-test: the game showed no screen"; ok=0; }
        kill -STOP "$pid"
        t0=$(now_ms)
        found=0
        while [ $(($(now_ms) - t0)) -lt $((hang_ms * $(slowness) / 50 + 5000)) ]; do
            sleep 0.5
            read_heartbeat
            if hung >/dev/null; then
                found=1
                break
            fi
        done
        if [ "$found" = 1 ]; then
            echo "soak self-test: hang found after $((($(now_ms) - t0) / 1000)) s"
        else
            echo "soak self-test: the stopped game was not found hung"
            ok=0
        fi
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=
    fi
    if [ "$ok" = 1 ]; then
        echo "soak self-test: passed"
        exit 0
    fi
    echo "soak self-test: FAILED"
    exit 1
fi

# ---- The soak. ----
# Its plan: SOAK_MINUTES of play, counted in the game's own frames (60 a
# second) on its screens, so that a slow or loaded machine, where the game
# draws fewer of them and each start loads for longer, plays as much; and
# then on until every main screen and every game's level has been reached.
# SOAK_CAP_MINUTES (six times SOAK_MINUTES by default) of wall-clock time
# end it whatever the plan reached: only a fault found fails the soak.
plan_frames=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 3600 }')
cap_ms=$(awk -v m="$cap_minutes" 'BEGIN { printf "%d", m * 60000 }')
begin_ms=$(now_ms)
end_ms=$((begin_ms + cap_ms))
echo "soak: seed $seed for $minutes minutes of play ($plan_frames frames) and every screen and game, at most $cap_minutes minutes, on $game (work folder $work)"
"$store_maker" "$work/home" || { echo "soak: the starting store could not be written" >&2; exit 2; }
capture_save
plan_run
start_game
last_tick=$(now_ms)
while :; do
    t=$(now_ms)
    # Time on the current screen, counted in whole seconds as it passes.
    if [ $((t - last_tick)) -ge 1000 ]; then
        if [ -n "${screen_seconds[$screen]+set}" ]; then
            screen_seconds[$screen]=$((screen_seconds[$screen] + (t - last_tick) / 1000))
        fi
        last_tick=$((t - (t - last_tick) % 1000))
    fi
    [ "$t" -lt "$end_ms" ] || break
    [ ${#failures[@]} -eq 0 ] || break
    if [ "$(played_frames)" -ge "$plan_frames" ] && check_reached; then
        break
    fi

    if ! kill -0 "$pid" 2>/dev/null; then
        read_heartbeat
        echo "soak: run $run ended by itself after $(((t - run_started) / 1000)) s on '$screen'"
        finish_run ended
        [ ${#failures[@]} -eq 0 ] || break
        plan_run
        start_game
        continue
    fi
    read_heartbeat
    sample_memory
    capture_save
    check_sanitizers || break
    if kill_when_due; then
        [ ${#failures[@]} -eq 0 ] || break
        plan_run
        start_game
        continue
    fi
    if hung; then
        finish_run kill
        break
    fi
    # Until the first screen shows the game only loads: no inputs then.
    if [ "$first_screen_ms" = 0 ]; then
        sleep 0.5
        continue
    fi
    plan_chunk
    timeout 30 xdotool "${cmd[@]}" >/dev/null 2>&1 || true
done
end_ms=$(now_ms)
if [ -n "$pid" ]; then
    read_heartbeat
    if stopped; then
        kill_when_due || true
    else
        finish_run stop
    fi
fi
check_reached || true
print_report
[ ${#failures[@]} -eq 0 ]
