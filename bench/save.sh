#!/bin/sh
# Times an editor's save of a followed course project to the new content served:
# a JSP page, one servlet's source and twenty at once, with the compiler warm and
# cold (bench/bench_save.cpp). Lays out a server runtime of its own in a sandbox
# and starts it on ports 8080 and 8005, so it holds the server port lock.
#
# usage: bench/save.sh [ROUNDS]   (build folder: $BREWDECK_BUILD_DIR, default ./build)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BREWDECK_BUILD_DIR:-"$ROOT/build"}
cmake --build "$BUILD_DIR" --target bench_save brewdeck_server_valves >/dev/null
. "$ROOT/scripts/sandbox.sh"
sandbox_enter bench-save
status=0
"$ROOT/tests/tools/with-server-lock.sh" env QT_QPA_PLATFORM=offscreen TMPDIR="$sandbox" \
    "$BUILD_DIR/bench/bench_save" "$@" || status=$?
exit $status
