#!/bin/sh
# The server's output window under a fast printer, carriage-return and U+2029
# lines, a line of 100 MB and a flood of stack traces (bench/bench_output.cpp):
# the longest stall of its event loop, the time to the last line shown, and
# memory. Runs on $DISPLAY, or on a virtual X server.
#
# usage: bench/output.sh   (build folder: $BREWDECK_BUILD_DIR, default ./build)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BREWDECK_BUILD_DIR:-"$ROOT/build"}
if [ -z "${BREWDECK_SANDBOX:-}" ]; then
    cmake --build "$BUILD_DIR" --target bench_output >/dev/null
    . "$ROOT/scripts/sandbox.sh"
    sandbox_enter bench-output
    export TMPDIR="$sandbox"
    status=0
    if [ -n "${DISPLAY:-}" ]; then
        "$0" || status=$?
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$0" || status=$?
    fi
    exit $status
fi
exec "$BUILD_DIR/bench/bench_output"
