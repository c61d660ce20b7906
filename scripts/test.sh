#!/bin/sh
# Builds Brewdeck and its tests if needed and runs the whole test suite under a
# virtual X server and a private session bus, in a throw-away home. Arguments
# go to ctest (e.g. -R model).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BREWDECK_BUILD_DIR:-"$ROOT/build"}
"$ROOT/scripts/build.sh" --test

. "$ROOT/scripts/sandbox.sh"
sandbox_enter test

xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session -- \
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j 2 "$@"
