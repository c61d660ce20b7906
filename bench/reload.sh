#!/bin/sh
# Times an add to the new content served on a running server, for a new @WebServlet
# class, a replaced class, a new bean in a JAR, a changed web.xml and a changed JSP
# page, and counts the application's reloads for each (bench/bench_reload.cpp).
# Lays out a server runtime of its own in a sandbox and starts it on ports 8080 and
# 8005, so it holds the server port lock.
#
# usage: bench/reload.sh [ROUNDS]   (build folder: $BREWDECK_BUILD_DIR, default ./build)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BREWDECK_BUILD_DIR:-"$ROOT/build"}
cmake --build "$BUILD_DIR" --target bench_reload brewdeck_server_valves >/dev/null
. "$ROOT/scripts/sandbox.sh"
sandbox_enter bench-reload
status=0
"$ROOT/tests/tools/with-server-lock.sh" env QT_QPA_PLATFORM=offscreen TMPDIR="$sandbox" \
    "$BUILD_DIR/bench/bench_reload" "$@" || status=$?
exit $status
