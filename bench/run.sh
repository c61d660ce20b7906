#!/bin/sh
# Runs every benchmark, one after the other, and prints their reports; the
# exit status is non-zero when any of them failed. Each benchmark is one
# `bench NAME COMMAND...` line at the end of this file: add yours there.
#
# usage: bench/run.sh   (build folder: $BREWDECK_BUILD_DIR, default ./build)
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BREWDECK_BUILD_DIR=${BREWDECK_BUILD_DIR:-"$ROOT/build"}
export BREWDECK_BUILD_DIR
"$ROOT/scripts/build.sh" --test || exit 1
# After the build, whose compiler cache lives in the user's home: each
# benchmark makes a sandbox of its own as well, and this one keeps whatever
# a new line below writes out of the user's home too.
. "$ROOT/scripts/sandbox.sh"
sandbox_enter bench-run

status=0
bench() {
    name=$1
    shift
    echo "== $name"
    "$@" || { echo "== $name failed" >&2; status=1; }
    echo
}

bench startup "$ROOT/bench/startup.sh"
bench files "$ROOT/bench/files.sh"
bench webservice "$ROOT/bench/webservice-startup.sh"
bench reload "$ROOT/bench/reload.sh"
bench output "$ROOT/bench/output.sh"

exit $status
