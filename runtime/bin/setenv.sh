# Sourced by catalina.sh before it starts the JVM. catalina.sh takes the base's
# bin/setenv.sh when there is one, else the home's: a user's own base has no bin (the
# program removes one found there), so this install's copy is always the one.

# The JVM decodes file names with the locale's character set. Under a C or legacy locale
# a server home or JSP file with a non-ASCII name could not be opened, so make sure the
# character type is UTF-8; the other locale categories are left as the user has them.
case ${LC_ALL:-${LC_CTYPE:-${LANG:-}}} in
    *.UTF-8 | *.utf8 | *.UTF8 | *.utf-8) ;;
    *)
        if [ -n "${LC_ALL:-}" ]; then
            LC_ALL=C.UTF-8
            export LC_ALL
        else
            LC_CTYPE=C.UTF-8
            export LC_CTYPE
        fi
        ;;
esac

# JSP pages, logs and the console all speak UTF-8 whatever the platform default is.
CATALINA_OPTS="${CATALINA_OPTS:-} -Dfile.encoding=UTF-8 -Dsun.stdout.encoding=UTF-8 -Dsun.stderr.encoding=UTF-8"

# The server's JARs are the home's: a user's own base (CATALINA_BASE elsewhere, when the
# install is not theirs to write) holds configuration, applications and work, no lib.
# Tomcat turns the folders into their real paths, where a '"' would break the class
# loader list of catalina.properties. The folder the scripts were given never holds one
# (Brewdeck hands them a link when the install folder does), so lib is named through it.
# JAVA_OPTS, not CATALINA_OPTS: stopping builds the same class loaders.
JAVA_OPTS="${JAVA_OPTS:-} -Dbrewdeck.server.lib=\"$CATALINA_HOME/lib\""

# brewdeck_cds_options: sets brewdeck_cds to the start's class-data-sharing options. The
# archive is made by the first server that ends cleanly without one (written as it exits,
# under a temporary name), checked whole by the next start (its checksums verified) and
# only then renamed into place, with a record of its size, times and inode. Its name is a
# digest of the JDK and of every JAR on the class path (path, size, time, inode), so an
# upgrade or a changed JAR makes a new one. An archive that no longer matches its record
# (written to, cut short or replaced since it was checked: the change time sees even a
# modification time put back) is made anew. Starts do not verify the checksums again,
# which would take about a tenth of the start; -Xshare:auto starts without an archive,
# never fails, when the JVM finds it unusable anyway.
brewdeck_cds_options() {
    brewdeck_cds=""
    bd_java=$(readlink -f -- "${JRE_HOME:-${JAVA_HOME:-}}/bin/java") && [ -x "$bd_java" ] || return 0
    bd_jdk=${bd_java%/bin/java}
    bd_dir="$CATALINA_BASE/work/brewdeck-cds"
    mkdir -p -- "$bd_dir" 2>/dev/null && [ -w "$bd_dir" ] || return 0
    if [ -r "$CATALINA_BASE/bin/tomcat-juli.jar" ]; then
        bd_juli="$CATALINA_BASE/bin/tomcat-juli.jar"
    else
        bd_juli="$CATALINA_HOME/bin/tomcat-juli.jar"
    fi
    # The class path exactly as catalina.sh completes it.
    bd_path="$CLASSPATH:$CATALINA_HOME/bin/bootstrap.jar:$bd_juli"
    bd_key=$(
        {
            printf '%s\n' "$bd_java" "$bd_path"
            cat -- "$bd_jdk/release" 2>/dev/null
            (IFS=: && set -f
                # shellcheck disable=SC2086 # the class path is split at ':' on purpose
                stat -L -c '%n %s %Y %i' -- "$bd_java" "$bd_jdk"/lib/server/* $bd_path 2>&1)
        } | sha256sum
    ) || return 0
    bd_archive="$bd_dir/server-${bd_key%% *}.jsa"
    bd_options="-Xshare:auto -Xlog:cds=off -Xlog:cds+dynamic=off"
    if [ ! -f "$bd_archive" ] && [ -f "$bd_archive.part" ]; then
        # Left by a server that ended: whole only when the JVM can map it and its
        # checksums hold (one killed while writing it leaves a part that fails this).
        if "$bd_java" -Xshare:on -XX:+VerifySharedSpaces -XX:SharedArchiveFile="$bd_archive.part" \
            -cp "$bd_path" -version >/dev/null 2>&1 </dev/null; then
            mv -f -- "$bd_archive.part" "$bd_archive" 2>/dev/null \
                && stat -c '%s %y %z %i' -- "$bd_archive" >"$bd_archive.checked"
            # Archives of an earlier JDK or earlier JARs are no use any more.
            for bd_old in "$bd_dir"/server-*; do
                case $bd_old in "$bd_archive" | "$bd_archive.checked") ;; *) rm -f -- "$bd_old" ;; esac
            done
        else
            rm -f -- "$bd_archive.part"
        fi
    fi
    # Cut short or written over since it was checked: made again.
    if [ -f "$bd_archive" ] \
        && [ "$(stat -c '%s %y %z %i' -- "$bd_archive")" != "$(cat -- "$bd_archive.checked" 2>/dev/null)" ]; then
        rm -f -- "$bd_archive" "$bd_archive.checked"
    fi
    if [ -f "$bd_archive" ]; then
        brewdeck_cds="$bd_options -XX:SharedArchiveFile=\"$bd_archive\""
    else
        brewdeck_cds="$bd_options -XX:ArchiveClassesAtExit=\"$bd_archive.part\""
    fi
    unset bd_java bd_jdk bd_dir bd_juli bd_path bd_key bd_archive bd_options bd_old
}

# A quicker start: lib's JARs on the JVM's own class path, where a class-data-sharing
# archive can hold their classes (the JDK archives no class of Tomcat's common loader),
# that archive, and the JIT's quick tier only. BREWDECK_SERVER_TUNING=off starts the home
# as Tomcat would by itself; the benchmark compares the two.
brewdeck_jars=""
if [ "${BREWDECK_SERVER_TUNING:-on}" != off ]; then
    for brewdeck_jar in "$CATALINA_HOME"/lib/*.jar; do
        [ -f "$brewdeck_jar" ] && [ -r "$brewdeck_jar" ] || continue
        case $brewdeck_jar in
            # catalina.sh evaluates the class path as shell code, and ':' would split it:
            # with such a name in lib, the common loader takes every JAR, as untuned, and
            # no archive holds their classes.
            *[\"\$\`\\:]* | *"
"*)
                brewdeck_jars=""
                break
                ;;
        esac
        brewdeck_jars="$brewdeck_jars${brewdeck_jars:+:}$brewdeck_jar"
    done
fi
if [ -n "$brewdeck_jars" ]; then
    # The common loader keeps lib itself for loose classes and resources; seeing the JARs
    # twice would list each service and resource in them twice.
    CLASSPATH=$brewdeck_jars
    JAVA_OPTS="$JAVA_OPTS -Dbrewdeck.server.jars="
    if [ "${1:-}" = start ]; then
        brewdeck_cds_options
        CATALINA_OPTS="${CATALINA_OPTS:-} $brewdeck_cds"
    fi
else
    JAVA_OPTS="$JAVA_OPTS -Dbrewdeck.server.jars=\"$CATALINA_HOME/lib/*.jar\""
fi
# The first tier alone compiles soon and cheaply; a learner's pages need no more.
if [ "${BREWDECK_SERVER_TUNING:-on}" != off ] && [ "${1:-}" = start ]; then
    CATALINA_OPTS="${CATALINA_OPTS:-} -XX:TieredStopAtLevel=1"
fi
unset brewdeck_jar brewdeck_jars brewdeck_cds

# The start records the server's process (the file below the base that layout.env names,
# filled in by provisioning), so a second start while it runs is refused
# rather than fighting it for the ports. Only the start: Tomcat's stop would signal
# whatever process holds a recorded id by then, and Brewdeck ends a server that does
# not stop only after making sure, from its command line, that it is this home's.
if [ "${1:-}" = start ]; then
    CATALINA_PID="$CATALINA_BASE/@PID_FILE@"
else
    unset CATALINA_PID
fi
