# Runs at install time, so that the two service files name the executable under the prefix given to
# cmake --install (or CPack), which may differ from the one the build was configured with.
# Expects ZEPHYRIX_PACKAGING_DIR (these sources), ZEPHYRIX_STAGING_DIR (a folder of the build tree)
# and ZEPHYRIX_BINDIR (the executable's folder, relative to the prefix).

set(executable "${CMAKE_INSTALL_PREFIX}/${ZEPHYRIX_BINDIR}/zephyrix")
# A folder of each destination's own, so that installs to other places at the same time keep their files.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staging "${ZEPHYRIX_STAGING_DIR}/${destination}")

# Both formats split the line at spaces; a path of plain characters goes as it is.
if(executable MATCHES "^[A-Za-z0-9_./+-]+$")
    set(ZEPHYRIX_DBUS_EXEC "${executable}")
    set(ZEPHYRIX_SYSTEMD_EXEC "${executable}")
else()
    # The bus reads the line as a shell would: single quotes, with a quote itself closed, escaped, reopened.
    string(REPLACE "'" "'\\''" quoted "${executable}")
    set(ZEPHYRIX_DBUS_EXEC "'${quoted}'")
    # systemd takes double quotes with backslash escapes, and expands % and $ unless doubled.
    string(REPLACE "\\" "\\\\" quoted "${executable}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "%" "%%" quoted "${quoted}")
    string(REPLACE "$" "$$" quoted "${quoted}")
    set(ZEPHYRIX_SYSTEMD_EXEC "\"${quoted}\"")
endif()

configure_file("${ZEPHYRIX_PACKAGING_DIR}/Zephyrix.Zephyrix.service.in"
    "${staging}/Zephyrix.Zephyrix.service" @ONLY)
configure_file("${ZEPHYRIX_PACKAGING_DIR}/zephyrix-recorder.service.in"
    "${staging}/zephyrix-recorder.service" @ONLY)
file(INSTALL "${staging}/Zephyrix.Zephyrix.service"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/share/dbus-1/services")
file(INSTALL "${staging}/zephyrix-recorder.service"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
file(REMOVE_RECURSE "${staging}")
