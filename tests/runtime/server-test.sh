#!/bin/sh
# Runs a freshly provisioned server the way Brewdeck does: /bin/sh startup.sh and
# shutdown.sh from the server's bin folder, with JRE_HOME, JAVA_HOME and CATALINA_HOME
# pointing at the provisioned folders. Starts the real server on ports 8080 and 8005, so
# it runs under the port lock (tests/tools/with-server-lock.sh).
#
# usage: server-test.sh PROVISION_SCRIPT VALVES_JAR
set -eu

provision=$1
valves=$2
. "$(dirname -- "$provision")/layout.env"
. "$(dirname -- "$0")/../../scripts/sandbox.sh"
sandbox_enter server-test
root=$sandbox
# A space and non-ASCII characters, as in a learner's own folders; the C locale below
# makes sure the server copes with such a path whatever the user's locale.
dest="$root/server home 服务器"
home="$dest/${BREWDECK_SERVER_FOLDER}"
app="$home/webapps/brewdeck"
server_pid=""

export LC_ALL=C
unset BREWDECK_SERVER_TUNING CATALINA_BASE CATALINA_OPTS CATALINA_OUT CATALINA_PID CATALINA_TMPDIR JAVA_OPTS \
    JDK_JAVA_OPTIONS 2>/dev/null || true

test_log="$root/scripts.log"
. "$(dirname "$0")/../tools/server-cleanup.sh"

# Local addresses listening on a TCP port, one a line.
listeners() {
    ss -ltnH "( sport = :$1 )" | awk '{ print $4 }'
}

# run_script NAME: what Brewdeck does to start or stop the server. $server_opts, when
# set, goes to the JVM as well.
server_opts=""
run_script() {
    (
        cd -- "$home/bin"
        [ -z "$server_opts" ] || export CATALINA_OPTS="$server_opts"
        JRE_HOME="$dest/${BREWDECK_JRE_FOLDER}" JAVA_HOME="$dest/${BREWDECK_JDK_FOLDER}" CATALINA_HOME="$home" \
            exec /bin/sh "$1"
    ) >>"$root/scripts.log" 2>&1 </dev/null
}

# running PID: the process runs (a zombie, which has no command line, has ended).
running() {
    [ -n "$(tr -d '\000' 2>/dev/null <"/proc/$1/cmdline")" ]
}

# start_server: startup.sh, then waits for the server's JVM.
start_server() {
    run_script startup.sh || fail "startup.sh exited with status $?"
    # startup.sh returns once the JVM is launched in the background.
    deadline=$(($(date +%s) + 30))
    server_pid=$(server_pids)
    while [ -z "$server_pid" ] && [ "$(date +%s)" -le "$deadline" ]; do
        sleep 1
        server_pid=$(server_pids)
    done
    [ -n "$server_pid" ] || fail "startup.sh started no server"
}

# kill_server: SIGKILL, and the record of the process goes as Brewdeck's next start removes it.
kill_server() {
    kill -KILL "$server_pid"
    deadline=$(($(date +%s) + 30))
    while running "$server_pid" && [ "$(date +%s)" -le "$deadline" ]; do
        sleep 1
    done
    rm -f -- "$home/temp/brewdeck-server.pid"
}

# stop_server: shutdown.sh, then waits until the server has ended and closed its ports.
stop_server() {
    run_script shutdown.sh || fail "shutdown.sh exited with status $?"
    deadline=$(($(date +%s) + 60))
    while [ "$(date +%s)" -le "$deadline" ]; do
        if [ -z "$(listeners 8080)" ] && [ -z "$(listeners 8005)" ] && ! running "$server_pid"; then
            break
        fi
        sleep 1
    done
    [ -z "$(listeners 8080)" ] || fail "port 8080 still listens 60 s after shutdown.sh"
    [ -z "$(listeners 8005)" ] || fail "port 8005 still listens 60 s after shutdown.sh"
    ! running "$server_pid" || fail "the server is still running 60 s after shutdown.sh"
    # The record names a process that has ended; a zombie of it would hold the next start.
    rm -f -- "$home/temp/brewdeck-server.pid"
}

# fetch PATH FILE: prints the HTTP status ("000" when nothing answers).
fetch() {
    curl --silent --globoff --max-time 10 --output "$2" --write-out '%{http_code}' \
        "http://127.0.0.1:8080$1" 2>/dev/null || true
}

# wait_for_page PATH TEXT SECONDS: until PATH answers 200 with TEXT in the body.
wait_for_page() {
    deadline=$(($(date +%s) + $3))
    code=000
    while [ "$(date +%s)" -le "$deadline" ]; do
        code=$(fetch "$1" "$root/body")
        if [ "$code" = 200 ] && grep -Fq -- "$2" "$root/body"; then
            return 0
        fi
        # A page that does not compile stays broken; anything else may be a reload.
        [ "$code" != 500 ] || fail "$1 answered 500: $(head -c 2000 "$root/body")"
        kill -0 "$server_pid" 2>/dev/null || fail "the server exited while waiting for $1"
        sleep 1
    done
    fail "$1 did not answer 200 with \"$2\" within $3 s (last status $code: $(head -c 300 "$root/body" 2>/dev/null))"
}

# checked_log FILE: the server's log FILE without the lines of the failed start that a
# case below makes on purpose.
broken_from="" broken_to="" first_log=""
checked_log() {
    if [ "$1" = "$first_log" ]; then
        sed -e "${broken_from},${broken_to}d" -- "$1"
    else
        cat -- "$1"
    fi
}

# reloads_logged started|completed: the application's reloads so far, from the server's log.
reloads_logged() {
    grep -c "Reloading Context with name \[/brewdeck\] $([ "$1" = started ] && echo 'has started' || echo 'is completed')" \
        "$home/logs/catalina.out" || true
}

# wait_for_log PATTERN COUNT SECONDS [WHY]: until the server's log holds COUNT lines that
# match PATTERN.
wait_for_log() {
    deadline=$(($(date +%s) + $3))
    while [ "$(grep -c -- "$1" "$home/logs/catalina.out" || true)" -lt "$2" ]; do
        [ "$(date +%s)" -le "$deadline" ] || fail "${4:-the server's log did not show \"$1\" $2 times within $3 s}"
        sleep 0.2
    done
}

/bin/sh "$provision" "$dest" "$valves" || fail "provisioning failed"

for port in 8080 8005; do
    [ -z "$(listeners $port)" ] \
        || fail "port $port is already in use by a server this test did not start"
done

# A class in WEB-INF/classes, a page that uses it, and a second build of the class to
# copy over it later.
# (javac itself runs in the C locale here, so it builds in an ASCII-named folder.)
for v in v1 v2; do
    mkdir -p "$root/src/$v/demo" "$root/$v"
    printf 'package demo;\npublic class Greeter {\n    public static String greet() { return "greeting %s"; }\n}\n' \
        "$v" >"$root/src/$v/demo/Greeter.java"
    "$dest/${BREWDECK_JDK_FOLDER}/bin/javac" -d "$root/$v" "$root/src/$v/demo/Greeter.java"
done
# A context listener that announces its start and then takes two seconds, and a JAR of
# one class.
mkdir -p "$root/src/slow" "$root/src/tools" "$root/listener" "$root/tools"
cat >"$root/src/slow/SlowStart.java" <<'JAVA'
package slow;
@javax.servlet.annotation.WebListener
public class SlowStart implements javax.servlet.ServletContextListener {
    @Override
    public void contextInitialized(javax.servlet.ServletContextEvent event) {
        System.out.println("slow start begins");
        try {
            Thread.sleep(2000);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
JAVA
# A context listener that stamps the application's own reload marker as it starts.
mkdir -p "$root/src/stamp"
cat >"$root/src/stamp/SelfStamp.java" <<'JAVA'
package stamp;
@javax.servlet.annotation.WebListener
public class SelfStamp implements javax.servlet.ServletContextListener {
    @Override
    public void contextInitialized(javax.servlet.ServletContextEvent event) {
        System.out.println("self stamp");
        new java.io.File(event.getServletContext().getRealPath("/WEB-INF/brewdeck-reload.stamp"))
                .setLastModified(System.currentTimeMillis() + 1000);
    }
}
JAVA
printf 'package tools;\npublic class Tool {\n    public static String say() { return "said by a JAR"; }\n}\n' \
    >"$root/src/tools/Tool.java"
cp "$home/lib/servlet-api.jar" "$root/servlet-api.jar"
"$dest/${BREWDECK_JDK_FOLDER}/bin/javac" -classpath "$root/servlet-api.jar" -d "$root/listener" \
    "$root/src/slow/SlowStart.java" "$root/src/stamp/SelfStamp.java"
"$dest/${BREWDECK_JDK_FOLDER}/bin/javac" -d "$root/tools" "$root/src/tools/Tool.java"
"$dest/${BREWDECK_JDK_FOLDER}/bin/jar" --create --file "$root/tool.jar" -C "$root/tools" tools
mkdir -p "$app/WEB-INF/classes/demo"
cp "$root/v1/demo/Greeter.class" "$app/WEB-INF/classes/demo/"
printf '%s\n' '<%@ page contentType="text/plain; charset=UTF-8" import="demo.Greeter" %><%= Greeter.greet() %>' \
    >"$app/greet.jsp"
# A page with a non-ASCII file name that needs the JDK's own language level (a record).
cat >"$app/你好.jsp" <<'JSP'
<%@ page contentType="text/plain; charset=UTF-8" pageEncoding="UTF-8" %>
<%! record Point(int x, int y) {} %>
中文页面 <%= new Point(1, 2) %>
JSP

start_server

wait_for_page /brewdeck/index.jsp "你好" 120
body=$(cat "$root/body")
case $body in *"<%"*) fail "index.jsp was served as source: $body" ;; esac
grep -Fq "Hello" "$root/body" || fail "index.jsp has no English greeting: $body"
grep -Eq '[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}' "$root/body" \
    || fail "index.jsp shows no server time: $body"

# The shutdown port opens once start-up is complete, just after HTTP.
for port in 8080 8005; do
    deadline=$(($(date +%s) + 60))
    while [ -z "$(listeners $port)" ] && [ "$(date +%s)" -le "$deadline" ]; do
        sleep 1
    done
    # Java's dual-stack socket shows the IPv4 loopback address in its IPv6-mapped form.
    addresses=$(listeners $port)
    case $addresses in
        "127.0.0.1:$port" | "[::ffff:127.0.0.1]:$port") ;;
        *) fail "port $port should listen on 127.0.0.1 only, listens on: ${addresses:-nothing}" ;;
    esac
done

wait_for_page "/brewdeck/%E4%BD%A0%E5%A5%BD.jsp" "中文页面 Point[x=1, y=2]" 60

wait_for_page /brewdeck/greet.jsp "greeting v1" 60
# Replace the class the way Brewdeck copies files (a temporary name, then a rename) and
# stamp the reload marker: the application must reload once and the page show the new
# class.
cp "$root/v2/demo/Greeter.class" "$app/WEB-INF/classes/demo/Greeter.class.part"
mv -f "$app/WEB-INF/classes/demo/Greeter.class.part" "$app/WEB-INF/classes/demo/Greeter.class"
reloads_before=$(reloads_logged started)
touch "$app/WEB-INF/brewdeck-reload.stamp"
wait_for_page /brewdeck/greet.jsp "greeting v2" 90
sleep 3
reloads=$(($(reloads_logged started) - reloads_before))
[ "$reloads" -eq 1 ] || fail "the marker reloaded the application $reloads times, not once"

# A set stamped while the application reloads is not lost. A listener that takes two
# seconds to start holds a reload open; once it runs (the JARs were read before it), a
# JAR is copied in and the marker stamped: one more reload must load the JAR.
mkdir -p "$app/WEB-INF/classes/slow"
cp "$root/listener/slow/SlowStart.class" "$app/WEB-INF/classes/slow/"
printf '%s\n' '<%@ page contentType="text/plain; charset=UTF-8" %><%= tools.Tool.say() %>' >"$app/tool.jsp"
starts_before=$(grep -c "slow start begins" "$home/logs/catalina.out" || true)
reloads_before=$(reloads_logged completed)
touch "$app/WEB-INF/brewdeck-reload.stamp"
wait_for_log "slow start begins" $((starts_before + 1)) 30
cp "$root/tool.jar" "$app/WEB-INF/lib/.tool.jar.part"
mv -f "$app/WEB-INF/lib/.tool.jar.part" "$app/WEB-INF/lib/tool.jar"
touch "$app/WEB-INF/brewdeck-reload.stamp"
wait_for_log "Reloading Context with name \[/brewdeck\] is completed" $((reloads_before + 2)) 30 \
    "the JAR stamped during a reload was never loaded: the application did not reload again"
wait_for_page /brewdeck/tool.jsp "said by a JAR" 30
rm -rf -- "$app/WEB-INF/classes/slow"

# An application that stamps its own marker while it starts reloads once more for that
# change, and then stays: not at every check for ever.
mkdir -p "$app/WEB-INF/classes/stamp"
cp "$root/listener/stamp/SelfStamp.class" "$app/WEB-INF/classes/stamp/"
reloads_before=$(reloads_logged completed)
touch "$app/WEB-INF/brewdeck-reload.stamp"
wait_for_log "Reloading Context with name \[/brewdeck\] is completed" $((reloads_before + 2)) 30 \
    "the application that stamps its own marker was not reloaded once more"
# Nothing more happens: each check is a second apart.
sleep 5
reloads=$(($(reloads_logged completed) - reloads_before))
[ "$reloads" -eq 2 ] || fail "an application that stamps its own marker as it starts reloaded $reloads times, not twice"
rm -rf -- "$app/WEB-INF/classes/stamp"
touch "$app/WEB-INF/brewdeck-reload.stamp"
wait_for_log "Reloading Context with name \[/brewdeck\] is completed" $((reloads_before + 3)) 30

# An application that failed to start (a web.xml that is not XML) starts again at the
# next stamp, once the file is mended. The errors it logs meanwhile are this case's own
# (lines FROM to TO of the log, left out of the checks for problems below).
broken_from=$(($(wc -l <"$home/logs/catalina.out") + 1))
printf '<web-app\n' >"$app/WEB-INF/web.xml"
touch "$app/WEB-INF/brewdeck-reload.stamp"
wait_for_log "Context \[/brewdeck\] startup failed" 1 30
[ "$(fetch /brewdeck/index.jsp "$root/body")" = 404 ] || fail "the application that failed to start still answers"
rm -f -- "$app/WEB-INF/web.xml"
touch "$app/WEB-INF/brewdeck-reload.stamp"
wait_for_page /brewdeck/index.jsp "你好" 30
broken_to=$(wc -l <"$home/logs/catalina.out")
first_log="$home/logs/catalina.out"

stop_server

grep -Eq 'Server version name: +Apache Tomcat/9\.0\.[0-9]+' "$home/logs/catalina.out" \
    || fail "the server that ran is not Tomcat 9"
# Settings the server did not understand, or errors, show up in its log.
if checked_log "$home/logs/catalina.out" \
    | grep -E 'SEVERE|[Ff]ailed to set property|not find a matching property' >"$root/problems"; then
    fail "the server logged problems: $(cat "$root/problems")"
fi
# The class-data-sharing archive. Each case starts the server with its class loading
# logged, so the log tells whether the server's classes came from the archive.
cds="$home/work/brewdeck-cds"
server_opts="-Xlog:class+load=info,cds=info,cds+dynamic=info:file=$root/classes.log"
# archive_start: starts the server with a fresh class log and waits for the home page.
archive_start() {
    rm -f -- "$root/classes.log"
    start_server
    wait_for_page /brewdeck/index.jsp "你好" 120
}
# shared: classes were mapped from the home's archive (the JDK's own archive is the
# "shared objects file" without "top"). The JDK maps no class of a JAR whose real path
# holds a blank or a non-ASCII character, as this home's does, so these are the JDK's
# classes that the server uses beyond the JDK's own archive.
shared() {
    grep -Fq 'source: shared objects file (top)' "$root/classes.log"
}
# only NAME...: the archive folder holds exactly these entries (patterns).
only() {
    found=$(cd -- "$cds" && ls -A)
    # shellcheck disable=SC2086 # each pattern is a file name pattern
    expected=$(cd -- "$cds" && for pattern in "$@"; do ls -d -- $pattern 2>/dev/null || true; done)
    [ -n "$found" ] || [ $# -eq 0 ] || fail "the archive folder is empty, expected $*"
    [ "$found" = "$expected" ] || fail "the archive folder holds \"$found\", expected $*"
}

# The clean stop above wrote the archive under a temporary name; this start checks it
# and puts it in place.
only 'server-*.jsa.part'
archive_start
only 'server-*.jsa' 'server-*.jsa.checked'
shared || fail "no class came from the archive: $(grep -F "[cds" "$root/classes.log" | tail -n 5)"
tr '\000' '\n' <"/proc/$server_pid/cmdline" | grep -Fq -- '-XX:TieredStopAtLevel=1' \
    || fail "the server runs without the JIT's start-up setting"
stop_server
archive=$(ls -d -- "$cds"/server-*.jsa)
cp -p -- "$archive" "$root/good.jsa"

# A damaged archive is not trusted: the server starts without it, serves, and the archive
# is made again. One written over in place, the same with its modification time put back
# (starts do not verify the checksums, so the record must see this), and one cut short.
for damage in overwritten "overwritten with its time put back" truncated; do
    chmod u+w -- "$archive"
    if [ "$damage" = truncated ]; then
        head -c $(($(stat -c %s -- "$archive") / 2)) -- "$root/good.jsa" >"$archive"
    else
        printf 'not an archive' | dd of="$archive" bs=1 seek=$(($(stat -c %s -- "$archive") / 2)) \
            conv=notrunc 2>/dev/null
        [ "$damage" = overwritten ] || touch -r "$root/good.jsa" -- "$archive"
    fi
    archive_start
    ! shared || fail "classes came from an archive that was $damage"
    stop_server
    only 'server-*.jsa.part'
    archive_start
    shared || fail "the archive was not made again after it was $damage"
    stop_server
done

# A server killed outright, while starting or while writing its archive, leaves nothing
# that the next start trusts.
rm -f -- "$cds"/*
start_server
kill_server
only
head -c 65536 -- "$root/good.jsa" >"$archive.part"
archive_start
! shared || fail "classes came from an archive cut short"
stop_server
only 'server-*.jsa.part'

# A JAR of the user's own in lib is on the class path and loads; the changed class path
# makes a new archive, and the old one goes once the new one is in place.
mkdir -p "$root/src/lib/mine"
printf 'package mine;\npublic class Motto {\n    public static String text() { return "motto from lib"; }\n}\n' \
    >"$root/src/lib/mine/Motto.java"
"$dest/${BREWDECK_JDK_FOLDER}/bin/javac" -d "$root/lib-classes" "$root/src/lib/mine/Motto.java"
"$dest/${BREWDECK_JDK_FOLDER}/bin/jar" --create --file "$root/motto.jar" -C "$root/lib-classes" .
cp -- "$root/motto.jar" "$home/lib/motto.jar"
printf '%s\n' '<%@ page contentType="text/plain; charset=UTF-8" import="mine.Motto" %><%= Motto.text() %>' \
    >"$app/motto.jsp"
old_part=$(ls -d -- "$cds"/server-*.jsa.part)
archive_start
! shared || fail "an archive made without the user's JAR was used"
wait_for_page /brewdeck/motto.jsp "motto from lib" 60
stop_server
[ "$(ls -d -- "$cds"/server-*.jsa.part | grep -Fvx -- "$old_part")" ] || fail "no new archive after lib changed"
archive_start
shared || fail "the new archive was not used"
[ ! -e "$old_part" ] || fail "the archive of the old class path is still there"
only 'server-*.jsa' 'server-*.jsa.checked'
wait_for_page /brewdeck/motto.jsp "motto from lib" 60
stop_server

# A JAR whose name the start scripts would read as shell code still loads, through
# Tomcat's own loader, and its name runs nothing.
mv -- "$home/lib/motto.jar" "$home/lib/motto \$(touch pwned)\\`touch pwned\\`.jar"
archive_start
wait_for_page /brewdeck/motto.jsp "motto from lib" 60
stop_server
[ ! -e "$home/bin/pwned" ] && [ ! -e "$root/pwned" ] || fail "a JAR's name ran as a command"
rm -f -- "$home/lib/motto "*.jar

# In a home whose real path is plain the archive holds the server's own classes too.
dest="$root/plain"
home="$dest/${BREWDECK_SERVER_FOLDER}"
app="$home/webapps/brewdeck"
cds="$home/work/brewdeck-cds"
/bin/sh "$provision" "$dest" "$valves" || fail "provisioning $dest failed"
archive_start
stop_server
archive_start
grep -Fq 'org.apache.catalina.core.StandardContext source: shared objects file (top)' "$root/classes.log" \
    || fail "the server's classes did not come from the archive in $home"
stop_server

for log in "$root/server home 服务器/${BREWDECK_SERVER_FOLDER}/logs/catalina.out" "$home/logs/catalina.out"; do
    if checked_log "$log" | grep -E 'SEVERE|\[(warning|error)\]' >"$root/problems"; then
        fail "the server logged problems: $(cat "$root/problems")"
    fi
done
echo "server started, served the pages, reloaded a changed class and stopped; its class-data-sharing archive was made, used, refused when damaged and made anew"
