# The Debian package, made by CPack from the install() rules: scripts/package-linux.sh writes
# dist/rolvane_VERSION_amd64.deb with it.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Rolvane")
set(CPACK_PACKAGE_CONTACT "${ROLVANE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CEST table of the CONFAZ ICMS convention as CSV, JSON or SQL")
set(CPACK_PACKAGE_DESCRIPTION
    "Rolvane reads the CEST table (Codigo Especificador da Substituicao\n"
    "Tributaria) from the published page of the CONFAZ ICMS convention that\n"
    "carries it, expands its chapter references, ranges and lists of NCM codes\n"
    "into one entry per code, sorts the entries by CEST and writes them as CSV\n"
    "lines, a JSON document, SQL INSERT statements, a workbook or a SQLite\n"
    "database.\n"
    "\n"
    "The package holds the command-line program rolvane-cli, for scripts and\n"
    "scheduled jobs, and the window program rolvane.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries from the programs themselves; Qt's platform plugins are loaded at run time,
# so no library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ROLVANE_WITH_QT)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
