#!/bin/sh
# One user's session with the installed program, run as that user inside its own
# X server and session bus (xvfb-run, dbus-run-session): an accessibility bus,
# the program from /usr/bin, and the driver that adds PAGE, serves it and stops
# the server.
#
# usage: user-session.sh DRIVER PAGE EXPECTED [PAUSE]
# (PAUSE: a folder where the driver waits, the server running; see the driver)
set -eu
driver=$1
page=$2
expected=$3
pause=${4:-}

/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
app=""
cleanup() {
    for pid in $app $launcher; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The launcher owns org.a11y.Bus once the accessibility bus is up.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || { echo "FAIL: the accessibility bus did not start" >&2; exit 1; }
    sleep 0.1
done

# No screen reader runs here to ask for Qt's accessibility bridge.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb /usr/bin/brewdeck </dev/null &
app=$!
/usr/bin/python3 "$driver" "$app" "$page" "$expected" ${pause:+"$pause"}
