#!/bin/sh
# Runs a test program on a headless Weston of its own, with Qt's Wayland
# platform, and fails on its exit status or on a protocol error that the
# compositor or the client reports. Arguments: the test program, then its
# own arguments.
set -eu
test_program=$1
shift
runtime=${XDG_RUNTIME_DIR:?the tests need XDG_RUNTIME_DIR}
socket=brewdeck-test-$$
log=$(mktemp)
output=$(mktemp)
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --log="$log" &
weston=$!
cleanup() {
    kill "$weston" 2>/dev/null
    wait "$weston" 2>/dev/null || true
    rm -f "$log" "$output"
}
trap cleanup EXIT INT TERM

tries=0
until [ -S "$runtime/$socket" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$weston" 2>/dev/null; then
        echo "weston did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done

# In the sanitizer pass: Mesa's EGL, which Qt's Wayland platform loads, keeps
# an allocation of its driver until exit (see sanitize-leaks.supp); the driver
# is unloaded by then, so only a full unwind names the stack that allocated it.
# This test is short enough to afford one.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
    export ASAN_OPTIONS
fi

status=0
env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" "$test_program" "$@" >"$output" 2>&1 || status=$?
cat "$output"
if grep -qiE 'protocol error|wayland connection|does not match the configured' "$output" "$log"; then
    echo "a Wayland protocol error was reported:" >&2
    cat "$log" >&2
    status=1
fi
exit $status
