# Runs at install time: has the desktop-files tool write the desktop entry,
# the MIME package, the AppStream metainfo, the D-Bus activation file, the
# icons and the interface description under the data folder, pointing at the
# installed program, then rebuilds the desktop databases there (not when
# staging into DESTDIR: the package's own scripts do that).
cmake_path(ABSOLUTE_PATH BREWDECK_INSTALL_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE BREWDECK_INSTALL_BINDIR_FULL)
cmake_path(ABSOLUTE_PATH BREWDECK_INSTALL_DATADIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE BREWDECK_INSTALL_DATADIR_FULL)
set(program "${BREWDECK_INSTALL_BINDIR_FULL}/brewdeck")
set(share "$ENV{DESTDIR}${BREWDECK_INSTALL_DATADIR_FULL}")

execute_process(COMMAND "${BREWDECK_DESKTOP_FILES_TOOL}" "${program}" "${share}"
    RESULT_VARIABLE result OUTPUT_VARIABLE written)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "writing the desktop files into ${share} failed")
endif()
string(REGEX REPLACE "\n$" "" written "${written}")
string(REPLACE "\n" ";" written "${written}")
# The manifest names each file as it is on the installed system, without
# DESTDIR, as CMake's own install rules record theirs.
string(LENGTH "$ENV{DESTDIR}" destdir_length)
foreach(file IN LISTS written)
    message(STATUS "Installing: ${file}")
    string(SUBSTRING "${file}" ${destdir_length} -1 installed)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
endforeach()

if("$ENV{DESTDIR}" STREQUAL "")
    find_program(BREWDECK_UPDATE_MIME update-mime-database)
    find_program(BREWDECK_UPDATE_DESKTOP update-desktop-database)
    if(BREWDECK_UPDATE_MIME)
        execute_process(COMMAND "${BREWDECK_UPDATE_MIME}" "${share}/mime" OUTPUT_QUIET)
    endif()
    if(BREWDECK_UPDATE_DESKTOP)
        execute_process(COMMAND "${BREWDECK_UPDATE_DESKTOP}" "${share}/applications")
    endif()
endif()
