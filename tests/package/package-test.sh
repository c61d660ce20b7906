#!/bin/sh
# The Debian package from end to end, on this machine: cpack makes it from the
# build folder, lintian and the desktop's validators check it, dpkg installs it
# (apt-get brings what it depends on), then two throw-away users each start the
# installed program in an X session of their own, add a JSP page through the
# JSP "+" and its file dialog, start the server, read the page over HTTP and
# stop it; the first user's files stay as they were and closed to the second.
# Then the package is purged, and nothing of it may be left. It installs into
# /usr and adds users, so it needs root (else it is skipped), and it holds the
# server ports (tests/tools/with-server-lock.sh).
#
# usage: package-test.sh BUILD_DIR
set -eu

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package and adding users needs root"
    exit 77
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname -- "$0")" && pwd)
. "$here/../../runtime/layout.env"
# A Brewdeck package that someone installed on this machine is theirs: it is not replaced.
case $(dpkg-query -W -f='${db:Status-Status}' brewdeck 2>/dev/null || true) in
    "" | not-installed | config-files) ;;
    *)
        echo "SKIP: a brewdeck package is installed on this machine already"
        exit 77
        ;;
esac

root=$(mktemp -d "${TMPDIR:-/tmp}/brewdeck-package.XXXXXX")
# The users reach their own folders in here, and the scripts they run.
chmod 755 "$root"
test_log="$root/test.log"
appdir=/usr/lib/brewdeck
home=$appdir/$BREWDECK_SERVER_FOLDER
users=""
installed=""
app_id=io.github.brewdeck.brewdeck

log() {
    printf '%s\n' "$*" | tee -a "$test_log"
}

fail() {
    printf 'FAIL: %s\n' "$*" >&2
    for f in "$root"/*.log; do
        [ -f "$f" ] || continue
        printf '%s\n' "---- $f (last lines)" >&2
        tail -n 40 -- "$f" >&2
    done
    exit 1
}

# The processes of a throw-away user, by id.
user_pids() {
    ps -u "$1" -o pid= 2>/dev/null || true
}

cleanup() {
    status=$?
    trap - EXIT
    for user in $users; do
        # userdel refuses a user whose processes have not ended yet.
        i=0
        while [ -n "$(user_pids "$user")" ] && [ $i -lt 20 ]; do
            # shellcheck disable=SC2046 # pids are numbers
            kill -KILL $(user_pids "$user") 2>/dev/null || true
            sleep 0.5
            i=$((i + 1))
        done
        userdel "$user" >>"$test_log" 2>&1 || echo "could not delete the user $user" >&2
        groupdel "$user" 2>/dev/null || true
    done
    [ -z "$installed" ] || dpkg --purge brewdeck >>"$test_log" 2>&1 || true
    rm -rf -- "$root"
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

for tool in cpack dpkg-shlibdeps lintian desktop-file-validate appstreamcli xvfb-run dbus-run-session \
    runuser useradd curl python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh --test installs it)"
done

# The package, made in a folder of its own.
cpack -G DEB -B "$root/package" --config "$build/CPackConfig.cmake" >"$root/cpack.log" 2>&1 \
    || fail "cpack -G DEB failed"
set -- "$root"/package/brewdeck_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single brewdeck_*.deb: $*"
deb=$1
log "made ${deb##*/}"

# What it holds and what it asks for.
dpkg-deb --info "$deb" >"$root/info.log"
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6core6 libqt6widgets6 libqt6dbus6 libstdc++6 libtomcat9-java libeclipse-jdt-core-java \
    openjdk-17-jre-headless; do
    printf '%s\n' "$depends" | sed 's/, */\n/g' | sed 's/ .*//' | grep -Fxq -- "$needed" \
        || fail "Depends lacks $needed: $depends"
done
dpkg-deb --contents "$deb" >"$root/contents.log"
mkdir "$root/unpacked"
dpkg-deb --extract "$deb" "$root/unpacked"
u=$root/unpacked
for f in usr/lib/brewdeck/brewdeck usr/bin/brewdeck "usr/share/applications/$app_id.desktop" \
    "usr/share/metainfo/$app_id.metainfo.xml" usr/share/mime/packages/brewdeck.xml \
    usr/share/icons/hicolor/scalable/apps/brewdeck.svg usr/share/dbus-1/services/Brewdeck.Document.service \
    usr/share/doc/brewdeck/copyright usr/share/doc/brewdeck/changelog.Debian.gz usr/share/man/man1/brewdeck.1.gz \
    "usr/lib/brewdeck/$BREWDECK_SERVER_FOLDER/bin/startup.sh" "usr/lib/brewdeck/$BREWDECK_SERVER_FOLDER/bin/bootstrap.jar" \
    "usr/lib/brewdeck/$BREWDECK_SERVER_FOLDER/conf/server.xml.in" \
    "usr/lib/brewdeck/$BREWDECK_SERVER_FOLDER/lib/brewdeck-valves.jar" \
    "usr/lib/brewdeck/$BREWDECK_SERVER_FOLDER/webapps/brewdeck/index.jsp"; do
    [ -e "$u/$f" ] || [ -L "$u/$f" ] || fail "the package lacks /$f"
done
# The home's JARs are Debian's own, by links (relative, within /usr); the JDK is
# Debian's Java 17.
points_at() {
    target=$(readlink -- "$u/$1") || fail "/$1 is no link"
    case $target in
        /*) fail "/$1 is an absolute link ($target)" ;;
    esac
    [ "$(realpath -m -s -- "$(dirname -- "$u/$1")/$target")" = "$u$2" ] || fail "/$1 points at $target, not $2"
}
lib=usr/lib/brewdeck/$BREWDECK_SERVER_FOLDER/lib
for pair in catalina:catalina servlet-api:servlet-api jasper:jasper; do
    points_at "$lib/${pair#*:}.jar" "/usr/share/java/tomcat9-${pair%%:*}.jar"
done
points_at "$lib/eclipse-jdt-core.jar" /usr/share/java/eclipse-jdt-core.jar
points_at "usr/lib/brewdeck/$BREWDECK_SERVER_FOLDER/bin/tomcat-juli.jar" /usr/share/java/tomcat9-juli.jar
case $(realpath -m -s -- "$u/usr/lib/brewdeck/$(readlink -- "$u/usr/lib/brewdeck/$BREWDECK_JRE_FOLDER")") in
    "$u"/usr/lib/jvm/java-17-openjdk-*) ;;
    *) fail "$BREWDECK_JRE_FOLDER does not point at Debian's Java 17" ;;
esac
# No secret is shipped, and nothing of the build machine's folders is left in a file.
[ ! -e "$u/usr/lib/brewdeck/$BREWDECK_SERVER_FOLDER/conf/server.xml" ] || fail "the package ships a shutdown secret"
if grep -rlF -e "$build" -e "$root" -e _CPack_Packages "$u" >"$root/leaks.log"; then
    fail "files of the package name the build folder: $(cat "$root/leaks.log")"
fi
desktop-file-validate "$u/usr/share/applications/$app_id.desktop" >"$root/validate.log" 2>&1 \
    || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net --pedantic "$u/usr/share/metainfo/$app_id.metainfo.xml" >>"$root/validate.log" 2>&1 \
    || fail "appstreamcli rejects the metainfo"
# Every tag fails, info too, unless the package's own overrides name it with a reason.
lintian --fail-on error,warning,info --display-info "$deb" >"$root/lintian.log" 2>&1 \
    || fail "lintian finds fault with the package: $(cat "$root/lintian.log")"
log "contents, links, validators and lintian are fine"

# Installed, with what it depends on.
installed=1
if ! dpkg -i "$deb" >"$root/install.log" 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -f -y -q >>"$root/install.log" 2>&1 \
        || fail "the package's dependencies could not be installed"
fi
[ "$(dpkg-query -W -f='${db:Status-Status}' brewdeck)" = installed ] || fail "dpkg did not install the package"
dpkg -L brewdeck >"$root/files.txt"
grep -Eq '^[0-9]+:application/x-brewdeck-document:\*\.bdk$' /usr/share/mime/globs2 \
    || fail "the system MIME database does not know *.bdk (shared-mime-info's trigger)"
grep -q "$app_id.desktop" /usr/share/applications/mimeinfo.cache \
    || fail "the system desktop database does not name the entry (desktop-file-utils' trigger)"
grep -Fxq 'Exec=/usr/bin/brewdeck %f' "/usr/share/applications/$app_id.desktop" \
    || fail "the desktop entry does not start /usr/bin/brewdeck"
# postinst made this machine's own secret, for root's eyes only.
[ "$(stat -c '%U %a' "$home/conf/server.xml")" = "root 600" ] || fail "conf/server.xml is not root's alone"
grep -Eq 'shutdown="[0-9a-f]{64}"' "$home/conf/server.xml" || fail "conf/server.xml holds no secret"
log "installed; the desktop's triggers ran"

# A throw-away user with a home that others may enter, as many homes are: what
# keeps their files from each other is the program's own doing.
add_user() {
    user=bdkpkg$$x$1
    useradd --no-create-home --home-dir "$root/home-$1" --shell /bin/sh --user-group "$user" \
        || fail "useradd $user failed"
    users="$users $user"
    install -d -m 755 -o "$user" -g "$user" "$root/home-$1" "$root/pages-$1"
    install -d -m 700 -o "$user" -g "$user" "$root/run-$1"
    printf '<%%@ page contentType="text/plain; charset=UTF-8" %%>served to <%%= System.getProperty("user.name") %%>: <%%= 6 * 7 %%>\n' \
        >"$root/pages-$1/page$1.jsp"
    chown "$user:$user" "$root/pages-$1/page$1.jsp"
}

# The scripts the users run, where they can read them.
install -m 755 "$here/user-session.sh" "$root/user-session.sh"
install -m 755 "$here/drive_program.py" "$root/drive_program.py"

# run_session N [upgrade]: user N's session; with "upgrade", the package is
# installed again (dpkg's upgrade: prerm, unpack over the old files, postinst)
# while that user's server runs, which must go on serving and stop as asked.
run_session() {
    user=bdkpkg$$x$1
    pause=""
    [ "${2:-}" = upgrade ] && pause=$root/run-$1
    runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$root/home-$1" USER="$user" LOGNAME="$user" \
        LANG=C.UTF-8 XDG_RUNTIME_DIR="$root/run-$1" \
        xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
        /bin/sh "$root/user-session.sh" "$root/drive_program.py" "$root/pages-$1/page$1.jsp" \
        "served to $user: 42" ${pause:+"$pause"} >"$root/session-$1.log" 2>&1 &
    session=$!
    if [ -n "$pause" ]; then
        i=0
        while [ ! -e "$pause/serving" ] && kill -0 "$session" 2>/dev/null && [ $i -lt 300 ]; do
            sleep 1
            i=$((i + 1))
        done
        [ -e "$pause/serving" ] || { wait "$session"; fail "user $1's server never served: $(tail -n 20 "$root/session-$1.log")"; }
        dpkg -i "$deb" >"$root/upgrade.log" 2>&1 || fail "installing the package again failed: $(cat "$root/upgrade.log")"
        log "the package was installed again while user $1's server ran"
        touch "$pause/go-on"
    fi
    wait "$session" || fail "user $1's session with the installed program failed: $(tail -n 20 "$root/session-$1.log")"
    # Nothing of the session may stay: its server included.
    i=0
    while [ -n "$(user_pids "$user")" ] && [ $i -lt 60 ]; do
        sleep 1
        i=$((i + 1))
    done
    [ -z "$(user_pids "$user")" ] || fail "user $1's processes outlived the session: $(user_pids "$user")"
    # The page went to the user's own server folder, never into /usr.
    base="$root/home-$1/.local/share/brewdeck/server"
    [ -f "$base/webapps/brewdeck/page$1.jsp" ] || fail "page$1.jsp is not in $base/webapps/brewdeck"
    [ "$(stat -c %U "$base/webapps/brewdeck/page$1.jsp")" = "$user" ] || fail "page$1.jsp is not $user's"
    [ ! -e "$home/webapps/brewdeck/page$1.jsp" ] || fail "page$1.jsp went into the installed home"
    log "user $1 added page$1.jsp, and its server served it"
}

snapshot() {
    (cd "$root/home-1" && find . -printf '%p %y %m %U %s %T@\n' | sort \
        && find . -type f -exec sha256sum {} + | sort)
}

add_user 1
add_user 2
run_session 1 upgrade
before=$(snapshot)
run_session 2
[ "$(snapshot)" = "$before" ] || fail "user 2's session changed user 1's files"
# User 1's server folder, its secret and pages are closed to user 2.
base1="$root/home-1/.local/share/brewdeck/server"
for f in "$base1/conf/server.xml" "$base1/webapps/brewdeck/page1.jsp"; do
    ! runuser -u "bdkpkg$$x2" -- cat -- "$f" >/dev/null 2>&1 || fail "user 2 can read $f"
done
! runuser -u "bdkpkg$$x2" -- ls -- "$base1" >/dev/null 2>&1 || fail "user 2 can list $base1"
log "user 2 neither changed nor read user 1's files"

# Purged: nothing of the package is left, the users' own files are.
dpkg --purge brewdeck >"$root/purge.log" 2>&1 || fail "dpkg --purge failed"
installed=""
while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    # Folders such as /usr/share/applications belong to others too, or hold their files.
    if [ -d "$path" ] && [ ! -L "$path" ] \
        && { [ -n "$(ls -A -- "$path")" ] || dpkg-query -S "$path" >/dev/null 2>&1; }; then
        continue
    fi
    fail "$path is left after the purge"
done <"$root/files.txt"
[ ! -e "$appdir" ] || fail "$appdir is left after the purge: $(find "$appdir" | head -n 20)"
! grep -q 'application/x-brewdeck-document' /usr/share/mime/globs2 \
    || fail "the system MIME database still knows *.bdk after the purge"
! grep -q "$app_id" /usr/share/applications/mimeinfo.cache \
    || fail "the system desktop database still names the entry after the purge"
for n in 1 2; do
    [ -f "$root/home-$n/.local/share/brewdeck/server/webapps/brewdeck/page$n.jsp" ] \
        || fail "the purge took user $n's page"
done
log "purged: nothing of the package is left, the users' pages are"

for user in $users; do
    userdel "$user" || fail "userdel $user failed"
    groupdel "$user" 2>/dev/null || true
    ! getent passwd "$user" >/dev/null || fail "$user is still a user"
done
users=""
echo "PASS: the package installed, served two users apart and was purged without a trace"
