#!/bin/sh
# Installs what is missing, configures once and builds incrementally. The
# build folder ends up runnable: the executable with the server runtime
# provisioned beside it.
#
# usage: build.sh           the program alone (what scripts/run.sh needs)
#        build.sh --test    the program, the test suites and the benchmarks
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BREWDECK_BUILD_DIR:-"$ROOT/build"}

case ${1:-} in
    "") testing=OFF ;;
    --test) testing=ON ;;
    *)
        echo "usage: build.sh [--test]" >&2
        exit 2
        ;;
esac
"$ROOT/scripts/deps.sh" "$@"

# BREWDECK_CMAKE_ARGS: extra cache settings for this build folder, such as
# -DBREWDECK_SANITIZE=ON; given again, they are applied to an existing folder.
# A folder configured for the program alone gains the tests when they are asked
# for; one that has them keeps them.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=$testing -DBREWDECK_BUILD_BENCH=$testing ${BREWDECK_CMAKE_ARGS:-}
elif [ $testing = ON ] && ! grep -qx 'BUILD_TESTING:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$BUILD_DIR" -DBUILD_TESTING=ON -DBREWDECK_BUILD_BENCH=ON ${BREWDECK_CMAKE_ARGS:-} >/dev/null
elif [ -n "${BREWDECK_CMAKE_ARGS:-}" ]; then
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$BUILD_DIR" $BREWDECK_CMAKE_ARGS >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
