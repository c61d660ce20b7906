#!/bin/sh
# Provisioning of the server runtime: the layout it creates, a second run that changes
# nothing, repair of the files it owns, the user's web application left alone, and the
# errors for a missing Tomcat, JDK or JSP compiler; a Tomcat 10 home upgraded to Tomcat 9.
#
# usage: provision-test.sh PROVISION_SCRIPT VALVES_JAR
set -eu

provision=$1
valves=$2
templates=$(dirname -- "$provision")
. "$templates/layout.env"
. "$(dirname -- "$0")/../../scripts/sandbox.sh"
sandbox_enter provision-test
root=$sandbox

case_name=""
fail() {
    printf 'FAIL [%s]: %s\n' "$case_name" "$*" >&2
    exit 1
}

# Everything that would show a rewrite: type, mode, size, inode (a file renamed into place
# gets a new one), modification time, link target, and the bytes.
snapshot() {
    (
        cd -- "$1"
        find . -printf '%p|%y|%m|%s|%i|%T@|%l\n' | LC_ALL=C sort
        find . -type f -exec sha256sum -- {} + | LC_ALL=C sort -k 2
    )
}

# provision_ok DEST: runs the script, which must succeed and say nothing.
provision_ok() {
    if ! /bin/sh "$provision" "$1" "$valves" >"$root/out" 2>&1 </dev/null; then
        fail "provisioning failed: $(cat "$root/out")"
    fi
    [ ! -s "$root/out" ] || fail "provisioning printed: $(cat "$root/out")"
}

# provision_keeping DEST NAME...: runs the script, which must succeed and name exactly
# these entries of lib as the user's own, and say nothing else.
provision_keeping() {
    target=$1
    shift
    if ! /bin/sh "$provision" "$target" "$valves" >"$root/out" 2>&1 </dev/null; then
        fail "provisioning failed: $(cat "$root/out")"
    fi
    : >"$root/expected"
    for name in "$@"; do
        printf "brewdeck: keeping your own %s in the server's lib folder\n" \
            "$target/${BREWDECK_SERVER_FOLDER}/lib/$name" >>"$root/expected"
    done
    diff "$root/expected" "$root/out" >"$root/diff" || fail "provisioning said: $(cat "$root/diff")"
}

# A folder name with spaces, both quote characters, a dollar sign and Chinese.
dest="$root/it's \"my\" \$HOME 服务器 folder"
home="$dest/${BREWDECK_SERVER_FOLDER}"
app="$home/webapps/brewdeck"
jars=/usr/share/java
scripts=/usr/share/tomcat10/bin

# Each Tomcat 9 JAR of lib: Tomcat's own name, then Debian's.
TOMCAT_LIB_JARS="annotations-api:annotations-api tomcat-api:api catalina:catalina
catalina-ant:catalina-ant catalina-ha:catalina-ha tomcat-coyote:coyote tomcat-dbcp:dbcp
el-api:el-api jasper:jasper jasper-el:jasper-el jaspic-api:jaspic-api tomcat-jdbc:jdbc
tomcat-jni:jni jsp-api:jsp-api servlet-api:servlet-api catalina-storeconfig:storeconfig
catalina-tribes:tribes tomcat-util:util tomcat-util-scan:util-scan
tomcat-websocket:websocket websocket-api:websocket-api"

# check_tomcat9_home: the home runs Tomcat 9 and nothing of Tomcat 10 is left in it.
check_tomcat9_home() {
    for f in startup.sh shutdown.sh catalina.sh setclasspath.sh setenv.sh version.sh; do
        [ -f "$home/bin/$f" ] && [ -x "$home/bin/$f" ] || fail "bin/$f is missing or not executable"
    done
    [ ! -e "$home/bin/migrate.sh" ] || fail "bin keeps Tomcat 10's migration script"
    cmp -s "$jars/tomcat9-juli.jar" "$home/bin/tomcat-juli.jar" \
        || fail "bin/tomcat-juli.jar is not Tomcat 9's"
    # The bootstrap holds Tomcat 9's own launcher classes, byte for byte.
    rm -rf -- "${root:?}/boot" "${root:?}/cat"
    mkdir -p "$root/boot" "$root/cat"
    (cd "$root/boot" && jar --extract --file "$home/bin/bootstrap.jar") || fail "bin/bootstrap.jar is no JAR"
    tr -d '\r' <"$root/boot/META-INF/MANIFEST.MF" | grep -Fqx 'Main-Class: org.apache.catalina.startup.Bootstrap' \
        || fail "bin/bootstrap.jar does not start Tomcat's Bootstrap"
    (cd "$root/cat" && jar --extract --file "$jars/tomcat9-catalina.jar" \
        org/apache/catalina/startup/Bootstrap.class org/apache/catalina/startup/ClassLoaderFactory.class)
    for c in Bootstrap ClassLoaderFactory; do
        cmp -s "$root/cat/org/apache/catalina/startup/$c.class" \
            "$root/boot/org/apache/catalina/startup/$c.class" \
            || fail "bootstrap.jar's $c.class is not Tomcat 9's"
    done
    for pair in $TOMCAT_LIB_JARS; do
        cmp -s "$jars/tomcat9-${pair#*:}.jar" "$home/lib/${pair%%:*}.jar" \
            || fail "lib/${pair%%:*}.jar does not lead to tomcat9-${pair#*:}.jar"
    done
    [ -e "$home/lib/eclipse-jdt-core.jar" ] || fail "lib has no JSP compiler"
    cmp -s "$valves" "$home/lib/brewdeck-valves.jar" || fail "lib/brewdeck-valves.jar is not the valves built"
    if find "$home/lib" "$home/bin" -lname '*tomcat10*' | grep .; then
        fail "Tomcat 10 is still linked from lib or bin"
    fi
    [ ! -e "$home/lib/websocket-client-api.jar" ] && [ ! -L "$home/lib/websocket-client-api.jar" ] \
        || fail "Tomcat 10's websocket-client-api.jar is still in lib"
    # No JSTL in the server's own lib: users bring it as a JAR of their application.
    for f in "$home"/lib/*; do
        case ${f##*/} in *taglibs* | *jstl*) fail "lib holds JSTL: $f" ;; esac
    done
    # Through a plain alias: catalina.sh evaluates the folder's name as shell code.
    ln -sfn -- "$dest" "$root/alias"
    JAVA_HOME="$root/alias/${BREWDECK_JDK_FOLDER}" CATALINA_HOME="$root/alias/${BREWDECK_SERVER_FOLDER}" \
        /bin/sh "$root/alias/${BREWDECK_SERVER_FOLDER}/bin/version.sh" \
        >"$root/version" 2>&1 </dev/null || fail "version.sh failed: $(cat "$root/version")"
    grep -Eq '^Server version: +Apache Tomcat/9\.0\.[0-9]+' "$root/version" \
        || fail "version.sh does not report Apache Tomcat/9.0.x: $(cat "$root/version")"
}

# shutdown_secret HOME: the shutdown command HOME's server.xml holds.
shutdown_secret() {
    sed -n 's/.*<Server [^>]*shutdown="\([^"]*\)".*/\1/p' -- "$1/conf/server.xml"
}

# check_server_xml HOME: the project's server.xml with a secret of 256 random bits in
# place of the placeholder, readable by its owner alone.
check_server_xml() {
    secret=$(shutdown_secret "$1")
    printf '%s' "$secret" | grep -Eqx '[0-9a-f]{64}' || fail "the shutdown command \"$secret\" is no secret"
    sed "s/$secret/@SHUTDOWN_SECRET@/" -- "$1/conf/server.xml" | cmp -s - "$root/server.xml" \
        || fail "conf/server.xml is not the project's"
    [ "$(stat -c %a -- "$1/conf/server.xml")" = 600 ] \
        || fail "conf/server.xml has mode $(stat -c %a -- "$1/conf/server.xml")"
}

# The project's server.xml and setenv.sh with the ports and the process record's file
# of layout.env, which they name nowhere else.
sed -e "s/@HTTP_PORT@/$BREWDECK_HTTP_PORT/g" -e "s/@SHUTDOWN_PORT@/$BREWDECK_SHUTDOWN_PORT/g" \
    -- "$templates/conf/server.xml" >"$root/server.xml"
sed "s|@PID_FILE@|$BREWDECK_PID_FILE|g" -- "$templates/bin/setenv.sh" >"$root/setenv.sh"
if grep -n '8080\|8005\|brewdeck-server\.pid' -- "$templates/conf/server.xml" "$templates/bin/setenv.sh"; then
    fail "a port or the process record is spelled out beside layout.env"
fi

case_name="fresh folder"
provision_ok "$dest"
grep -Fq "port=\"$BREWDECK_HTTP_PORT\"" "$home/conf/server.xml" \
    && grep -Fq "<Server port=\"$BREWDECK_SHUTDOWN_PORT\"" "$home/conf/server.xml" \
    || fail "conf/server.xml does not listen on layout.env's ports"
cmp -s "$root/setenv.sh" "$home/bin/setenv.sh" || fail "bin/setenv.sh is not the project's"
grep -Fq "CATALINA_PID=\"\$CATALINA_BASE/$BREWDECK_PID_FILE\"" "$home/bin/setenv.sh" \
    || fail "bin/setenv.sh does not record the server's process in layout.env's file"
# What the program makes a user's own base from: the same conf, server.xml without a
# secret, and the web application.
for f in context.xml web.xml catalina.properties logging.properties; do
    cmp -s "$templates/conf/$f" "$home/base-template/conf/$f" || fail "base-template/conf/$f is not the project's"
done
cmp -s "$root/server.xml" "$home/base-template/conf/server.xml" \
    || fail "base-template/conf/server.xml is not the project's with layout.env's ports"
cmp -s "$templates/webapp/index.jsp" "$home/base-template/webapps/brewdeck/index.jsp" \
    || fail "base-template holds no web application"
for d in conf webapps/brewdeck/WEB-INF/classes webapps/brewdeck/WEB-INF/lib; do
    [ -d "$home/base-template/$d" ] || fail "base-template/$d is missing"
done
check_tomcat9_home
for f in "$scripts"/*.sh; do
    [ "${f##*/}" = migrate.sh ] || cmp -s "$f" "$home/bin/${f##*/}" || fail "bin/${f##*/} is not Tomcat's"
done
for f in context.xml web.xml catalina.properties logging.properties; do
    cmp -s "$templates/conf/$f" "$home/conf/$f" || fail "conf/$f is not the project's"
done
check_server_xml "$home"
first_secret=$(shutdown_secret "$home")
for d in logs temp work webapps/brewdeck/WEB-INF/classes webapps/brewdeck/WEB-INF/lib; do
    [ -d "$home/$d" ] || fail "folder $d is missing"
done
iconv -f UTF-8 -t UTF-8 "$app/index.jsp" >/dev/null 2>&1 || fail "index.jsp is not UTF-8"
grep -Fq '你好' "$app/index.jsp" || fail "index.jsp has no Chinese greeting"
for link in ${BREWDECK_JDK_FOLDER} ${BREWDECK_JRE_FOLDER}; do
    [ -L "$dest/$link" ] || fail "$link is not a link to the system JDK"
done
[ -x "$dest/${BREWDECK_JDK_FOLDER}/bin/javac" ] || fail "${BREWDECK_JDK_FOLDER} has no javac"
"$dest/${BREWDECK_JRE_FOLDER}/bin/java" -version >/dev/null 2>&1 || fail "${BREWDECK_JRE_FOLDER}/bin/java does not run"

case_name="second run"
snapshot "$dest" >"$root/before"
provision_ok "$dest"
snapshot "$dest" >"$root/after"
diff "$root/before" "$root/after" >"$root/diff" || fail "the second run changed: $(cat "$root/diff")"

# The JARs in lib are the home's own: a copy over one of them cannot reach the system's,
# and a changed package is taken over by the next run.
case_name="lib is the home's own"
if find "$home/lib" "$home/bin" -type l | grep .; then
    fail "lib or bin still links into the system"
fi
cp -- "$jars/tomcat9-el-api.jar" "$root/el-api-before.jar"
printf 'PK a learner'"'"'s own servlet API\n' >"$root/servlet-api.jar"
cp -- "$root/servlet-api.jar" "$home/lib/servlet-api.jar"
cmp -s "$jars/tomcat9-servlet-api.jar" "$root/servlet-api.jar" && fail "the copy reached the system's servlet-api.jar"
provision_ok "$dest"
cmp -s "$jars/tomcat9-servlet-api.jar" "$home/lib/servlet-api.jar" || fail "lib/servlet-api.jar was not restored"
mkdir -p "$root/upgraded"
for f in "$jars"/tomcat9-*.jar; do
    ln -s -- "$(readlink -f -- "$f")" "$root/upgraded/${f##*/}"
done
rm -f -- "$root/upgraded/tomcat9-el-api.jar"
{ cat -- "$jars/tomcat9-el-api.jar"; printf 'upgraded'; } >"$root/upgraded/tomcat9-el-api.jar"
BREWDECK_TOMCAT_JARS="$root/upgraded" provision_ok "$dest"
cmp -s "$root/upgraded/tomcat9-el-api.jar" "$home/lib/el-api.jar" || fail "an upgraded JAR was not taken over"
provision_ok "$dest"
cmp -s "$root/el-api-before.jar" "$home/lib/el-api.jar" || fail "the package's JAR did not come back"
rm -rf -- "$root/upgraded"

# The Debian package links the JARs to Debian's instead (root owns both there): links
# that a second run leaves alone, the valves still a copy, a JAR of the user's own still
# named, and a later run without the switch makes the home's own copies again.
case_name="linked JARs"
linked="$root/linked install/${BREWDECK_SERVER_FOLDER}"
BREWDECK_LINK_JARS=1 provision_ok "$root/linked install"
for pair in $TOMCAT_LIB_JARS juli:juli; do
    if [ "$pair" = juli:juli ]; then at=$linked/bin/tomcat-juli.jar; else at=$linked/lib/${pair%%:*}.jar; fi
    [ "$(readlink -- "$at")" = "$jars/tomcat9-${pair#*:}.jar" ] || fail "$at is no link to tomcat9-${pair#*:}.jar"
done
[ "$(readlink -- "$linked/lib/eclipse-jdt-core.jar")" = /usr/share/java/eclipse-jdt-core.jar ] \
    || fail "lib/eclipse-jdt-core.jar is no link to Debian's"
[ -f "$linked/lib/brewdeck-valves.jar" ] && [ ! -L "$linked/lib/brewdeck-valves.jar" ] \
    || fail "lib/brewdeck-valves.jar is not a copy"
snapshot "$root/linked install" >"$root/before"
BREWDECK_LINK_JARS=1 provision_ok "$root/linked install"
snapshot "$root/linked install" >"$root/after"
diff "$root/before" "$root/after" >"$root/diff" || fail "a second linked run changed: $(cat "$root/diff")"
printf 'PK my own\n' >"$linked/lib/my-own.jar"
BREWDECK_LINK_JARS=1 provision_keeping "$root/linked install" my-own.jar
rm -f -- "$linked/lib/my-own.jar"
provision_ok "$root/linked install"
if find "$linked/lib" "$linked/bin" -type l | grep .; then
    fail "a run without BREWDECK_LINK_JARS left links"
fi
rm -rf -- "$root/linked install"

# Each home has its own secret, and a home keeps its secret when server.xml is repaired.
case_name="shutdown secret"
provision_ok "$root/second install"
check_server_xml "$root/second install/${BREWDECK_SERVER_FOLDER}"
[ "$(shutdown_secret "$root/second install/${BREWDECK_SERVER_FOLDER}")" != "$first_secret" ] \
    || fail "two homes share one shutdown command"
rm -rf -- "$root/second install"
chmod 644 "$home/conf/server.xml"
provision_ok "$dest"
check_server_xml "$home"
[ "$(shutdown_secret "$home")" = "$first_secret" ] || fail "a repair changed the shutdown command"

# What bin/setenv.sh gives catalina.sh for each command, tuned and untuned. Each row:
# case | BREWDECK_SERVER_TUNING | command | lib's JARs on the class path | in Tomcat's common
# loader instead | JVM options the start gets (+) or must not get (-).
ln -sfn -- "$dest" "$root/alias"
while IFS='|' read -r case_name tuning command on_class_path in_common options; do
    out=$(
        CATALINA_HOME="$root/alias/${BREWDECK_SERVER_FOLDER}" CATALINA_BASE="$root/alias/${BREWDECK_SERVER_FOLDER}"
        JAVA_HOME="$root/alias/${BREWDECK_JDK_FOLDER}" JRE_HOME="$root/alias/${BREWDECK_JRE_FOLDER}" BREWDECK_SERVER_TUNING=$tuning
        CLASSPATH="" CATALINA_OPTS="" JAVA_OPTS=""
        export CATALINA_HOME CATALINA_BASE JAVA_HOME JRE_HOME BREWDECK_SERVER_TUNING
        set -- "$command"
        . "$CATALINA_BASE/bin/setenv.sh"
        printf 'CLASSPATH=%s\nCATALINA_OPTS=%s\nJAVA_OPTS=%s\n' "$CLASSPATH" "$CATALINA_OPTS" "$JAVA_OPTS"
    ) || fail "setenv.sh failed"
    classpath=$(printf '%s\n' "$out" | sed -n 's/^CLASSPATH=//p')
    case $classpath in
        *"/lib/catalina.jar"*) [ "$on_class_path" = yes ] || fail "lib's JARs are on the class path: $classpath" ;;
        *) [ "$on_class_path" = no ] || fail "lib's JARs are not on the class path: $classpath" ;;
    esac
    case $out in
        *"-Dbrewdeck.server.jars=\"$root/alias/${BREWDECK_SERVER_FOLDER}/lib/*.jar\""*) [ "$in_common" = yes ] \
            || fail "the common loader takes lib's JARs too: $out" ;;
        *"-Dbrewdeck.server.jars= "* | *"-Dbrewdeck.server.jars=") [ "$in_common" = no ] \
            || fail "the common loader does not take lib's JARs: $out" ;;
        *) fail "no brewdeck.server.jars: $out" ;;
    esac
    opts=$(printf '%s\n' "$out" | sed -n 's/^CATALINA_OPTS=//p')
    for option in $options; do
        case $option in
            +*) case $opts in *"${option#+}"*) ;; *) fail "the JVM lacks ${option#+}: $opts" ;; esac ;;
            -*) case $opts in *"${option#-}"*) fail "the JVM gets ${option#-}: $opts" ;; esac ;;
        esac
    done
done <<ROWS
tuned start|on|start|yes|no|+-XX:TieredStopAtLevel=1 +-Xshare:auto +-XX:ArchiveClassesAtExit=
tuned stop|on|stop|yes|no|--XX:TieredStopAtLevel=1 --Xshare
untuned start|off|start|no|yes|--XX:TieredStopAtLevel=1 --Xshare --XX:ArchiveClassesAtExit --XX:SharedArchiveFile
untuned stop|off|stop|no|yes|--Xshare
ROWS
# A JAR whose name catalina.sh would run as shell code keeps all of lib in the common loader.
touch -- "$home/lib/a\$(b).jar"
case_name="shell code in a JAR name"
out=$(
    CATALINA_HOME="$root/alias/${BREWDECK_SERVER_FOLDER}" CATALINA_BASE="$root/alias/${BREWDECK_SERVER_FOLDER}"
    JAVA_HOME="$root/alias/${BREWDECK_JDK_FOLDER}" CLASSPATH="" JAVA_OPTS="" CATALINA_OPTS=""
    set -- start
    . "$CATALINA_BASE/bin/setenv.sh"
    printf '%s|%s\n' "$CLASSPATH" "$JAVA_OPTS"
)
case $out in
    "|"*'-Dbrewdeck.server.jars="'*) ;;
    *) fail "lib's JARs left Tomcat's common loader: $out" ;;
esac
rm -f -- "$home/lib/a\$(b).jar"

case_name="user files"
printf '<%%= "my own page" %%>\n' >"$app/index.jsp"
printf 'not really a jar\n' >"$app/WEB-INF/lib/mine.jar"
mkdir -p "$app/WEB-INF/classes/demo" "$home/webapps/other"
printf 'class bytes\n' >"$app/WEB-INF/classes/demo/Hello.class"
printf '<html></html>\n' >"$home/webapps/other/index.html"
printf '<web-app/>\n' >"$app/WEB-INF/web.xml"
snapshot "$home/webapps" >"$root/before"
provision_ok "$dest"
snapshot "$home/webapps" >"$root/after"
diff "$root/before" "$root/after" >"$root/diff" || fail "the user's files changed: $(cat "$root/diff")"
# Only what is missing is filled in again.
rm -f -- "$app/index.jsp"
rm -rf -- "$app/WEB-INF/classes"
provision_ok "$dest"
cmp -s "$templates/webapp/index.jsp" "$app/index.jsp" || fail "a deleted index.jsp did not come back"
[ -d "$app/WEB-INF/classes" ] || fail "a deleted WEB-INF/classes did not come back"
[ -f "$app/WEB-INF/lib/mine.jar" ] || fail "the user's JAR is gone"

case_name="repair"
printf '<Server/>\n' >"$home/conf/server.xml"
chmod 644 "$home/bin/startup.sh"
rm -f -- "$home/bin/catalina.sh" "$home/lib/jasper.jar" "$home/bin/bootstrap.jar"
ln -sfn "$root/elsewhere" "$dest/${BREWDECK_JRE_FOLDER}"
ln -s "$root/gone.jar" "$home/lib/gone.jar"
snapshot "$home/webapps" >"$root/before"
provision_keeping "$dest" gone.jar
check_server_xml "$home"
[ -x "$home/bin/startup.sh" ] || fail "bin/startup.sh is not executable again"
cmp -s "$scripts/catalina.sh" "$home/bin/catalina.sh" || fail "bin/catalina.sh was not restored"
[ -e "$home/lib/jasper.jar" ] || fail "lib/jasper.jar was not restored"
[ -f "$home/bin/bootstrap.jar" ] || fail "bin/bootstrap.jar was not rebuilt"
[ "$(readlink -f "$dest/${BREWDECK_JRE_FOLDER}")" = "$(readlink -f "$dest/${BREWDECK_JDK_FOLDER}")" ] \
    || fail "${BREWDECK_JRE_FOLDER} does not lead to the JDK again"
[ -L "$home/lib/gone.jar" ] || fail "the user's dangling link in lib is gone"
snapshot "$home/webapps" >"$root/after"
diff "$root/before" "$root/after" >"$root/diff" || fail "repairing changed the user's files: $(cat "$root/diff")"
snapshot "$dest" >"$root/before"
provision_keeping "$dest" gone.jar
snapshot "$dest" >"$root/after"
diff "$root/before" "$root/after" >"$root/diff" || fail "the run after a repair changed: $(cat "$root/diff")"
rm -f -- "$home/lib/gone.jar"

# A build folder that an older version provisioned with Tomcat 10: bin copied and lib
# linked from tomcat10-common, pages compiled by Tomcat 10 in work/, the user's pages in
# webapps and a JAR the user dropped into lib by hand.
case_name="upgrade from Tomcat 10"
old="$root/old build"
oldhome="$old/${BREWDECK_SERVER_FOLDER}"
oldapp="$oldhome/webapps/brewdeck"
mkdir -p "$oldhome/bin" "$oldhome/lib" "$oldhome/conf" "$oldhome/logs" "$oldhome/temp" \
    "$oldapp/WEB-INF/classes" "$oldapp/WEB-INF/lib"
for f in "$scripts"/*; do
    cp -- "$f" "$oldhome/bin/"
done
for f in /usr/share/tomcat10/lib/*.jar; do
    ln -s -- "$f" "$oldhome/lib/${f##*/}"
done
ln -s /usr/share/java/eclipse-jdt-core.jar "$oldhome/lib/eclipse-jdt-core.jar"
printf 'PK not really a driver\n' >"$oldhome/lib/mysql-connector-j.jar"
printf 'PK my own library\n' >"$root/my-lib.jar"
ln -s "$root/my-lib.jar" "$oldhome/lib/my-lib.jar"
jdk=$(dirname -- "$(dirname -- "$(readlink -f -- "$(command -v javac)")")")
ln -s "$jdk" "$old/${BREWDECK_JDK_FOLDER}"
ln -s "$jdk" "$old/${BREWDECK_JRE_FOLDER}"
printf '<%%= "mine" %%>\n' >"$oldapp/index.jsp"
printf 'PK user jar\n' >"$oldapp/WEB-INF/lib/jstl.jar"
jsp="$oldhome/work/Catalina/localhost/brewdeck/org/apache/jsp"
mkdir -p "$jsp"
printf 'package org.apache.jsp;\nimport jakarta.servlet.*;\n' >"$jsp/index_jsp.java"
printf '\312\376\272\276 jakarta/servlet/http/HttpServletRequest\n' >"$jsp/index_jsp.class"
printf 'package org.apache.jsp;\nimport javax.servlet.*;\n' >"$jsp/hello_jsp.java"
snapshot "$oldhome/webapps" >"$root/before"
provision_keeping "$old" my-lib.jar mysql-connector-j.jar
dest=$old home=$oldhome app=$oldapp check_tomcat9_home
[ -f "$oldhome/lib/mysql-connector-j.jar" ] || fail "the JAR the user put in lib is gone"
[ "$(readlink "$oldhome/lib/my-lib.jar")" = "$root/my-lib.jar" ] \
    || fail "the user's own link in lib is gone"
[ ! -e "$jsp/index_jsp.java" ] && [ ! -e "$jsp/index_jsp.class" ] \
    || fail "pages compiled by Tomcat 10 are still in work/"
[ -f "$jsp/hello_jsp.java" ] || fail "a page compiled for javax.servlet was dropped from work/"
snapshot "$oldhome/webapps" >"$root/after"
diff "$root/before" "$root/after" >"$root/diff" || fail "upgrading changed the user's files: $(cat "$root/diff")"
snapshot "$old" >"$root/before"
provision_keeping "$old" my-lib.jar mysql-connector-j.jar
snapshot "$old" >"$root/after"
diff "$root/before" "$root/after" >"$root/diff" || fail "the run after the upgrade changed: $(cat "$root/diff")"

# Each row: case | variable | value | text the message must contain. Nothing may be
# created when an input is missing, and an existing home is left as it was.
mkdir -p "$root/half tomcat9" "$root/no scripts" "$root/jre only/bin" "$root/empty bin" \
    "$root/jdk without jar/bin"
for f in "$jars"/tomcat9-*.jar; do
    case $f in */tomcat9-juli.jar) ;; *) ln -s "$f" "$root/half tomcat9/" ;; esac
done
cp "$scripts/catalina.sh" "$scripts/startup.sh" "$root/no scripts/"
printf '#!/bin/sh\n' >"$root/jre only/bin/java"
chmod 755 "$root/jre only/bin/java"
cp "$root/jre only/bin/java" "$root/jdk without jar/bin/java"
cp "$root/jre only/bin/java" "$root/jdk without jar/bin/javac"
while IFS='|' read -r case_name variable value expected; do
    for target in "$root/not created" "$old"; do
        [ ! -e "$target" ] || snapshot "$target" >"$root/before"
        status=0
        env "$variable=$value" /bin/sh "$provision" "$target" "$valves" >"$root/out" 2>&1 </dev/null || status=$?
        [ "$status" -ne 0 ] || fail "provisioning succeeded"
        grep -Fq -- "$expected" "$root/out" || fail "the message lacks \"$expected\": $(cat "$root/out")"
        if [ "$target" = "$old" ]; then
            snapshot "$target" >"$root/after"
            diff "$root/before" "$root/after" >"$root/diff" || fail "a failed run changed $target: $(cat "$root/diff")"
        else
            [ ! -e "$target" ] || fail "provisioning created $target"
        fi
    done
done <<ROWS
no Tomcat 9|BREWDECK_TOMCAT_JARS|$root/no tomcat|libtomcat9-java
Tomcat 9 without juli|BREWDECK_TOMCAT_JARS|$root/half tomcat9|libtomcat9-java
no start scripts|BREWDECK_TOMCAT_SCRIPTS|$root/no scripts|tomcat10-common
no JDK folder|BREWDECK_JDK_DIR|$root/no jdk|openjdk-17-jdk-headless
JRE without javac|BREWDECK_JDK_DIR|$root/jre only|is not a JDK
JDK without jar|BREWDECK_JDK_DIR|$root/jdk without jar|is not a JDK
no javac on PATH|PATH|$root/empty bin|javac is not on PATH
no JSP compiler|BREWDECK_JDT_JAR|$root/no-jdt.jar|libeclipse-jdt-core-java
ROWS

# The valves that server.xml names: without them the server would not start.
for case_name in "no valves JAR" "empty valves JAR"; do
    : >"$root/empty.jar"
    missing="$root/no-valves.jar"
    [ "$case_name" = "no valves JAR" ] || missing="$root/empty.jar"
    for target in "$root/not created" "$old"; do
        [ ! -e "$target" ] || snapshot "$target" >"$root/before"
        status=0
        /bin/sh "$provision" "$target" "$missing" >"$root/out" 2>&1 </dev/null || status=$?
        [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
        grep -Fq -- "brewdeck_server_valves" "$root/out" || fail "the message does not say what to build: $(cat "$root/out")"
        if [ "$target" = "$old" ]; then
            snapshot "$target" >"$root/after"
            diff "$root/before" "$root/after" >"$root/diff" || fail "a failed run changed $target: $(cat "$root/diff")"
        else
            [ ! -e "$target" ] || fail "provisioning created $target"
        fi
    done
done

for case_name in "no destination" "no valves argument"; do
    status=0
    if [ "$case_name" = "no destination" ]; then
        /bin/sh "$provision" >"$root/out" 2>&1 </dev/null || status=$?
    else
        /bin/sh "$provision" "$root/not created" >"$root/out" 2>&1 </dev/null || status=$?
    fi
    [ "$status" -eq 2 ] || fail "exit status $status, expected 2"
    grep -Fq "usage:" "$root/out" || fail "no usage message: $(cat "$root/out")"
    [ ! -e "$root/not created" ] || fail "provisioning created $root/not created"
done

echo "provisioning: layout, idempotence, repair, user files and errors checked"
