# Read by cpack once for each generator: the install step that the Debian package
# runs lays out the server home for a system install (see src/app/InstallProgram.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
    set(ENV{BREWDECK_PACKAGING} deb)
else()
    unset(ENV{BREWDECK_PACKAGING})
endif()
