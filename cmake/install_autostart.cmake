# Installs the login entry (an XDG autostart entry) that starts the installed program hidden in the
# tray. Runs when installing, not when configuring: the entry names the program by the full path it
# is installed at, and "cmake --install --prefix" may pick another prefix than the configured one.
#
# Expects DAYLUME_AUTOSTART_TEMPLATE (the entry with @DAYLUME_AUTOSTART_EXEC@ for the program),
# DAYLUME_BINDIR and DAYLUME_SYSCONFDIR (GNUInstallDirs' CMAKE_INSTALL_BINDIR and
# CMAKE_INSTALL_SYSCONFDIR as configured, relative or absolute).

cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")

if(IS_ABSOLUTE "${DAYLUME_BINDIR}")
    set(program "${DAYLUME_BINDIR}/daylume")
else()
    set(program "${prefix}/${DAYLUME_BINDIR}/daylume")
endif()
cmake_path(SET program NORMALIZE "${program}")

# Desktops read autostart entries from the folders of XDG_CONFIG_DIRS, /etc/xdg unless the session
# says otherwise: the prefixes of a distribution's and a local install put the entry there. Any
# other prefix keeps it under its own configuration folder, as GNUInstallDirs places that; a
# configuration folder given as a full path is taken as it stands.
if(IS_ABSOLUTE "${DAYLUME_SYSCONFDIR}")
    set(sysconfdir "${DAYLUME_SYSCONFDIR}")
elseif(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local" OR prefix STREQUAL "/")
    set(sysconfdir "/etc")
elseif(prefix MATCHES "^/opt/")
    set(sysconfdir "/${DAYLUME_SYSCONFDIR}${prefix}")
else()
    set(sysconfdir "${prefix}/${DAYLUME_SYSCONFDIR}")
endif()
set(destination "${sysconfdir}/xdg/autostart")

# The Exec key's quoting: a path with characters the key reserves is quoted, with the characters
# that stay special inside quotes escaped; then the key's own escapes (a backslash is doubled, a
# percent sign too, as it would start a field code).
set(exec "${program}")
if(NOT exec MATCHES "^[A-Za-z0-9_./+,:@=-]+$")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
    string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" exec "${exec}")
set(DAYLUME_AUTOSTART_EXEC "${exec}")

set(entry "$ENV{DESTDIR}${destination}/daylume.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${DAYLUME_AUTOSTART_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}/daylume.desktop")
