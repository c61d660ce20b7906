# Sourced by every script that runs the program, its tests or its benchmarks, so
# that none of them reads or writes the user's own home or desktop session:
#
#     . "$ROOT/scripts/sandbox.sh"
#     sandbox_enter NAME
#
# makes a fresh folder ${TMPDIR:-/tmp}/brewdeck-NAME.XXXXXX, sets $sandbox to it and
# points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and
# XDG_RUNTIME_DIR (mode 700, as the XDG base directory rules ask) at folders
# inside it, and exports BREWDECK_SANDBOX, the folder, by which a benchmark
# knows it runs in one. The session bus of the caller is forgotten. The folder goes when the shell exits, on
# a signal too; a caller with an exit trap of its own removes it there.

sandbox_enter() {
    sandbox=$(mktemp -d "${TMPDIR:-/tmp}/brewdeck-$1.XXXXXX")
    trap 'rm -rf -- "$sandbox"' EXIT
    trap 'exit 130' INT TERM HUP
    mkdir -- "$sandbox/home" "$sandbox/config" "$sandbox/data" "$sandbox/cache" "$sandbox/state"
    mkdir -m 700 -- "$sandbox/runtime"
    HOME=$sandbox/home
    XDG_CONFIG_HOME=$sandbox/config
    XDG_DATA_HOME=$sandbox/data
    XDG_CACHE_HOME=$sandbox/cache
    XDG_STATE_HOME=$sandbox/state
    XDG_RUNTIME_DIR=$sandbox/runtime
    BREWDECK_SANDBOX=$sandbox
    export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR BREWDECK_SANDBOX
    unset DBUS_SESSION_BUS_ADDRESS DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE
}
