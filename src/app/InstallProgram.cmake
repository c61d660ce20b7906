# A link to a folder is listed, never walked into.
cmake_policy(PUSH)
cmake_policy(SET CMP0009 NEW)
# Runs at install time, after the executable went into BREWDECK_INSTALL_APPDIR:
# links BREWDECK_INSTALL_BINDIR/brewdeck to it and provisions the server
# runtime in the same folder, since the program finds the runtime beside its
# own real path.
cmake_path(ABSOLUTE_PATH BREWDECK_INSTALL_APPDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE BREWDECK_INSTALL_APPDIR_FULL)
cmake_path(ABSOLUTE_PATH BREWDECK_INSTALL_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE BREWDECK_INSTALL_BINDIR_FULL)

set(appdir "$ENV{DESTDIR}${BREWDECK_INSTALL_APPDIR_FULL}")
set(link "$ENV{DESTDIR}${BREWDECK_INSTALL_BINDIR_FULL}/brewdeck")
file(RELATIVE_PATH target "${BREWDECK_INSTALL_BINDIR_FULL}" "${BREWDECK_INSTALL_APPDIR_FULL}/brewdeck")
message(STATUS "Installing: ${link} -> ${target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${BREWDECK_INSTALL_BINDIR_FULL}")
file(REMOVE "${link}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC RESULT failed)
if(failed)
    message(FATAL_ERROR "cannot link ${link} to ${target}: ${failed}")
endif()
# The manifest names each file as it is on the installed system, without
# DESTDIR, as CMake's own install rules record theirs.
string(LENGTH "$ENV{DESTDIR}" destdir_length)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${BREWDECK_INSTALL_BINDIR_FULL}/brewdeck")

# The Debian package (CPack's project config sets BREWDECK_PACKAGING=deb) links the
# home's JARs to Debian's own files, which root owns as it owns the home, and
# ships the server's configuration with its shutdown secret still to be made: a
# secret made here would be the same on every machine, so the package's
# postinst makes conf/server.xml from conf/server.xml.in on each machine.
set(packaging "$ENV{BREWDECK_PACKAGING}")
if(packaging STREQUAL "deb")
    set(ENV{BREWDECK_LINK_JARS} 1)
endif()
message(STATUS "Provisioning the server runtime in ${appdir}")
execute_process(COMMAND /bin/sh "${BREWDECK_PROVISION_SCRIPT}" "${appdir}" "${BREWDECK_SERVER_VALVES_JAR}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "provisioning the server runtime in ${appdir} failed")
endif()
set(home "${appdir}/${BREWDECK_SERVER_FOLDER}")
if(packaging STREQUAL "deb")
    file(REMOVE "${home}/conf/server.xml")
    get_filename_component(templates "${BREWDECK_PROVISION_SCRIPT}" DIRECTORY)
    file(COPY_FILE "${templates}/conf/server.xml" "${home}/conf/server.xml.in")
    file(CHMOD "${home}/conf/server.xml.in" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    # Debian's rules for a package's files: links within /usr relative, a
    # sourced script not executable, no compiler notes in the executable.
    # (Only where provisioning makes links: never through them into the JDK.)
    file(GLOB links "${home}/bin/*" "${home}/lib/*")
    list(APPEND links "${appdir}/${BREWDECK_JDK_FOLDER}" "${appdir}/${BREWDECK_JRE_FOLDER}")
    foreach(link IN LISTS links)
        if(NOT IS_SYMLINK "${link}")
            continue()
        endif()
        file(READ_SYMLINK "${link}" target)
        string(SUBSTRING "${link}" ${destdir_length} -1 installed)
        if(target MATCHES "^/usr/" AND installed MATCHES "^/usr/")
            get_filename_component(folder "${installed}" DIRECTORY)
            file(RELATIVE_PATH relative "${folder}" "${target}")
            file(REMOVE "${link}")
            file(CREATE_LINK "${relative}" "${link}" SYMBOLIC)
        endif()
    endforeach()
    file(CHMOD "${home}/bin/setenv.sh" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    execute_process(COMMAND "${BREWDECK_STRIP}" --remove-section=.comment --remove-section=.note
        "${appdir}/brewdeck" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot strip ${appdir}/brewdeck")
    endif()
endif()

# What provisioning laid out goes into the manifest with the rest, so that the
# manifest names every installed file: the links to the JDK, the home's bin,
# conf and lib, the template of a user's own base, and the application's first
# page. The rest of webapps (the
# user's own files) and the server's logs, temp and work are not the install's.
set(provisioned "${appdir}/${BREWDECK_JDK_FOLDER}" "${appdir}/${BREWDECK_JRE_FOLDER}")
foreach(folder bin conf lib base-template)
    file(GLOB_RECURSE files LIST_DIRECTORIES false "${home}/${folder}/*")
    list(APPEND provisioned ${files})
endforeach()
if(EXISTS "${home}/webapps/brewdeck/index.jsp")
    list(APPEND provisioned "${home}/webapps/brewdeck/index.jsp")
endif()
list(SORT provisioned)
foreach(file IN LISTS provisioned)
    message(STATUS "Installing: ${file}")
    string(SUBSTRING "${file}" ${destdir_length} -1 installed)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
endforeach()
cmake_policy(POP)
