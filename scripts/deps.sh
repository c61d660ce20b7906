#!/bin/sh
# Installs the Debian packages Brewdeck needs. Only missing packages are
# installed, so a second run costs a dpkg query.
#
# usage: deps.sh           what building and running the program needs
#        deps.sh --test    that, and what the test suite and benchmarks need
set -eu

# Building: the compiler, Qt and the system libraries the platform layer calls.
BUILD="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
libxcb1-dev libxcb-xkb-dev libfontconfig-dev"
# Running: the server runtime provisioned beside the executable (Tomcat 9's JARs,
# Tomcat's scripts, the JSP compiler, a JDK), Chinese fonts and Qt's Chinese
# translations, Wayland, the session bus, and the tools registration and the
# browser launch call.
RUN="libtomcat9-java tomcat10-common libeclipse-jdt-core-java openjdk-17-jdk-headless
fonts-wqy-microhei qt6-translations-l10n qt6-wayland dbus xdg-utils shared-mime-info desktop-file-utils"
# Testing and benchmarks: a virtual X server and a Wayland compositor, X and
# accessibility clients, JSTL for the course material, HTTP and process tools,
# the desktop files' validators, strace for the interrupted-replace test, clang
# for the fuzz targets, libX11 and valgrind (callgrind counts instructions to
# the first window map) for the start-up benchmark; for the Debian package's test,
# dpkg-shlibdeps (which cpack runs for Depends), lintian and the user tools.
TEST="xvfb xauth xdotool x11-utils imagemagick weston at-spi2-core python3-gi gir1.2-atspi-2.0 dbus-x11
libtaglibs-standard-impl-java libtaglibs-standard-spec-java curl iproute2 procps libglib2.0-bin appstream
strace clang-14 libclang-rt-14-dev libx11-dev valgrind dpkg-dev lintian passwd util-linux"

case ${1:-} in
    "") PACKAGES="$BUILD $RUN" ;;
    --test) PACKAGES="$BUILD $RUN $TEST" ;;
    *)
        echo "usage: deps.sh [--test]" >&2
        exit 2
        ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "brewdeck: these packages are missing:$missing" >&2
        echo "brewdeck: run this script as root to install them" >&2
        exit 1
    fi
    echo "brewdeck: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing
fi
