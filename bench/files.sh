#!/bin/sh
# Times refreshing the file lists against `find DIR -maxdepth 1 -name '*.jsp'`
# on folders of 10,000 and 100,000 files, copying a 256 MiB JAR into the
# web application against `cp`, and dropping a folder of 20,000 small files
# into it against `cp -r`, side by side in one run. Runs in a sandbox
# (scripts/sandbox.sh), made in WORK_FOLDER when one is given, so that the
# files, the program's settings and its trash all go when it ends.
#
# usage: bench/files.sh [WORK_FOLDER [lists|copy|small]]   (a temporary folder
#        by default; a part named runs alone; the build folder is
#        $BREWDECK_BUILD_DIR, default ./build)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BREWDECK_BUILD_DIR:-"$ROOT/build"}
cmake --build "$BUILD_DIR" --target bench_files >/dev/null
if [ $# -gt 0 ]; then
    TMPDIR=$(cd "$1" && pwd)
    export TMPDIR
    shift
fi
. "$ROOT/scripts/sandbox.sh"
sandbox_enter bench-files
status=0
env QT_QPA_PLATFORM=offscreen TMPDIR="$sandbox" "$BUILD_DIR/bench/bench_files" "$sandbox/work" "$@" || status=$?
exit $status
