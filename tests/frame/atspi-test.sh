#!/bin/sh
# Starts the real program on the X server with an accessibility bus of its
# own, on a session bus of its own, and walks its windows with a real AT-SPI
# client. Arguments: the executable and the walker script.
set -eu
if [ -z "${BREWDECK_OWN_BUS:-}" ]; then
    BREWDECK_OWN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
program=$1
walker=$2

/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
app=
cleanup() {
    for pid in $app $launcher; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT INT TERM

# The launcher owns org.a11y.Bus once the accessibility bus is up.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ]; then
        echo "the accessibility bus did not start" >&2
        exit 1
    fi
    sleep 0.1
done

# Qt asks the desktop whether a screen reader runs; this session has none
# that would say so, so the bridge is switched on outright.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$program" &
app=$!
# Debian's own interpreter, the one python3-gi is installed for.
/usr/bin/python3 "$walker" "$app"
