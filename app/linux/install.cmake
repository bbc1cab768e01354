# What a Linux install adds beside the programs: the man pages and the bash completion, and
# with the window its desktop entry and icons; the copyright and changelog files a Debian
# package carries. Included from app/CMakeLists.txt.
set(linux_dir ${CMAKE_CURRENT_SOURCE_DIR}/linux)
set(linux_out ${CMAKE_CURRENT_BINARY_DIR}/linux)
find_program(ROLVANE_GZIP gzip REQUIRED)

# gzip -9n: the files Debian ships compressed, without a time stamp in them.
set(compressed)
function(rolvane_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${linux_out}
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${ROLVANE_GZIP} ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()

# The man pages, written by hand, with the version filled in.
configure_file(${linux_dir}/rolvane-cli.1.in ${linux_out}/rolvane-cli.1 @ONLY)
rolvane_gzip(${linux_out}/rolvane-cli.1 ${linux_out}/rolvane-cli.1.gz)
install(FILES ${linux_out}/rolvane-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${linux_dir}/rolvane-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME rolvane-cli)

if(ROLVANE_WITH_QT)
  configure_file(${linux_dir}/rolvane.1.in ${linux_out}/rolvane.1 @ONLY)
  rolvane_gzip(${linux_out}/rolvane.1 ${linux_out}/rolvane.1.gz)
  install(FILES ${linux_out}/rolvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${linux_dir}/rolvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size ${ROLVANE_ICON_SIZES})
    install(FILES ${ROLVANE_ICON_DIR}/rolvane-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME rolvane.png)
  endforeach()
  install(FILES ${ROLVANE_ICON_SVG}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The package's own documents: the copyright notice and a changelog in Debian's form whose
# entry is CHANGELOG.md's newest (which must be this version's).
configure_file(${linux_dir}/copyright.in ${linux_out}/copyright @ONLY)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md newest REGEX "^## " LIMIT_COUNT 1)
if(NOT newest MATCHES "^## ([0-9.]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
  message(FATAL_ERROR "CHANGELOG.md: the newest entry must start with '## VERSION (YYYY-MM-DD)'")
endif()
set(changelog_version ${CMAKE_MATCH_1})
set(changelog_day ${CMAKE_MATCH_2})
if(NOT changelog_version VERSION_EQUAL PROJECT_VERSION)
  message(WARNING "CHANGELOG.md's newest entry is ${changelog_version}, not ${PROJECT_VERSION}")
endif()
execute_process(COMMAND date -u -R -d "${changelog_day} 12:00"
                OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${linux_dir}/changelog.in ${linux_out}/changelog @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
rolvane_gzip(${linux_out}/changelog ${linux_out}/changelog.gz)
install(FILES ${linux_out}/copyright ${linux_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rolvane)

add_custom_target(rolvane_linux_files ALL DEPENDS ${compressed})
