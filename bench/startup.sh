#!/bin/sh
# Times Brewdeck from process start to its main window first shown, and its
# peak memory, against programs in plain Qt, in one run of alternating starts
# (medians, printed as ratios): the same window as Brewdeck's (menus, toolbar,
# status panes, the 18-control form, icons, font and size), the yardstick it
# is held to; a bare empty main window; that window with one line of Chinese
# text, which shows what text alone costs; and a fourth that names the CJK
# family (WenQuanYi Micro Hei) instead of leaving the fallback search to
# fontconfig. Then counts, under callgrind, the instructions of Brewdeck and
# of the same window from process start to their first window map request
# (xcb_map_window), which no other program on the machine disturbs. Uses the
# X server of $DISPLAY, or a virtual one, and a private session bus, with a
# throw-away home so nothing of the user's is read or written.
#
# usage: bench/startup.sh [RUNS]   (build folder: $BREWDECK_BUILD_DIR, default ./build)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BREWDECK_BUILD_DIR:-"$ROOT/build"}
RUNS=${1:-11}

# The instructions of one program to its first map request: callgrind dumps
# its counts when the program enters xcb_map_window, and the program is
# ended once that dump is complete.
instructions() {
    out="$SANDBOX/callgrind.$1"
    valgrind --tool=callgrind --dump-before=xcb_map_window --callgrind-out-file="$out" "$2" \
        >"$SANDBOX/valgrind.$1.log" 2>&1 &
    pid=$!
    tries=0
    until grep -qs '^totals:' "$out.1"; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 1200 ]; then
            echo "bench/startup.sh: $1 reached no map request under callgrind" >&2
            kill "$pid" 2>/dev/null || true
            wait "$pid" || true
            return 1
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
    kill "$pid"
    wait "$pid" || true
    sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out.1"
}

if [ "${BREWDECK_BENCH_INNER:-}" = 1 ]; then
    "$BUILD_DIR/bench/bench_startup" --runs "$RUNS" \
        "brewdeck=$BUILD_DIR/brewdeck" "same=$BUILD_DIR/bench/bench_same_window" \
        "bare=$BUILD_DIR/bench/bench_bare_mainwindow" "text=$BUILD_DIR/bench/bench_text_mainwindow" \
        "text-font=$BUILD_DIR/bench/bench_named_font_mainwindow"
    # The first start under callgrind is left out: a cache is written then.
    instructions warm "$BUILD_DIR/brewdeck" >/dev/null
    program=$(instructions brewdeck "$BUILD_DIR/brewdeck")
    same=$(instructions same "$BUILD_DIR/bench/bench_same_window")
    echo
    echo "instructions to the first map request (callgrind)"
    printf '%-12s %14s\n' program instructions brewdeck "$program" same "$same"
    awk -v a="$program" -v b="$same" 'BEGIN { printf "ratio brewdeck/same: instructions %.3f\n", a / b }'
    exit 0
fi

cmake --build "$BUILD_DIR" --target brewdeck bench_startup bench_same_window bench_bare_mainwindow \
    bench_text_mainwindow bench_named_font_mainwindow >/dev/null

. "$ROOT/scripts/sandbox.sh"
sandbox_enter bench
SANDBOX=$sandbox
export SANDBOX BREWDECK_BUILD_DIR="$BUILD_DIR" BREWDECK_BENCH_INNER=1
unset QT_QPA_PLATFORM

# Registered once beforehand, so that every timed start is one with nothing to
# register; the database rebuilds it starts in the background hold a lock on
# their folder, so taking that lock waits for them to end.
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/brewdeck" -Register
sleep 1
flock "$XDG_DATA_HOME/mime" true
flock "$XDG_DATA_HOME/applications" true

if [ -n "${DISPLAY:-}" ]; then
    dbus-run-session -- "$0" "$RUNS"
else
    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$RUNS"
fi
