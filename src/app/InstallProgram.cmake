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
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

message(STATUS "Provisioning the server runtime in ${appdir}")
execute_process(COMMAND /bin/sh "${BREWDECK_PROVISION_SCRIPT}" "${appdir}" "${BREWDECK_SERVER_VALVES_JAR}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "provisioning the server runtime in ${appdir} failed")
endif()
