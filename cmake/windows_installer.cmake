# What ships for Windows beside the two programs, and the installer made of them.
#
# licences/ in the build folder: the licence texts of what the programs link statically, as their
# Debian packages give them (GoogleTest is linked by the tests only). The zip
# (scripts/build-windows.sh) and the installer both ship exactly these.
#
# lanvex-setup-VERSION-windows-amd64.exe: the NSIS installer of packaging/windows/lanvex.nsi,
# made with every build when makensis is found, then signed as the programs are.
if(NOT WIN32)
  return()
endif()

file(GLOB lanvex_licence_sources ${LANVEX_WINDOWS_DEPS}/licences/*.txt)
list(FILTER lanvex_licence_sources EXCLUDE REGEX "/googletest\\.txt$")
set(lanvex_licences_dir ${CMAKE_BINARY_DIR}/licences)
# Made afresh, so that a licence no longer shipped is gone; the copies keep their times, so an
# unchanged text makes nothing again.
file(REMOVE_RECURSE ${lanvex_licences_dir})
file(COPY ${lanvex_licence_sources} DESTINATION ${lanvex_licences_dir})

find_program(LANVEX_MAKENSIS makensis)
if(NOT LANVEX_MAKENSIS)
  message(NOTICE "No Windows installer: makensis (Debian's nsis) was not found")
  return()
endif()

set(LANVEX_INSTALLER ${CMAKE_BINARY_DIR}/${LANVEX_WINDOWS_INSTALLER_NAME})
set(lanvex_installer_script ${PROJECT_SOURCE_DIR}/packaging/windows/lanvex.nsi)

# The installer names each licence text twice, to install it and to remove it.
set(lanvex_licence_list ${CMAKE_BINARY_DIR}/installer/licences.nsh)
set(lanvex_licence_lines)
set(lanvex_licence_files)
foreach(source IN LISTS lanvex_licence_sources)
  get_filename_component(name ${source} NAME)
  string(APPEND lanvex_licence_lines "  !insertmacro \${action} \"${name}\"\n")
  list(APPEND lanvex_licence_files ${lanvex_licences_dir}/${name})
endforeach()
file(CONFIGURE OUTPUT ${lanvex_licence_list} CONTENT
  "; The licence texts shipped beside the programs (written by cmake/windows_installer.cmake).\n!macro LANVEX_FOR_EACH_LICENCE action\n@lanvex_licence_lines@!macroend\n"
  @ONLY)

# makensis signs the uninstaller it makes (%1) before packing it, with the same command.
lanvex_windows_sign_command(lanvex_sign_uninstaller "%1")
list(TRANSFORM lanvex_sign_uninstaller PREPEND "\"")
list(TRANSFORM lanvex_sign_uninstaller APPEND "\"")
list(JOIN lanvex_sign_uninstaller " " lanvex_sign_uninstaller)
lanvex_windows_sign_command(lanvex_sign_installer ${LANVEX_INSTALLER})
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/copyright lanvex_copyright_line REGEX "^Copyright " LIMIT_COUNT 1)

add_custom_command(
  OUTPUT ${LANVEX_INSTALLER}
  COMMAND ${LANVEX_MAKENSIS} -V2 -WX -NOCD
    -DLANVEX_VERSION=${PROJECT_VERSION}
    -DLANVEX_OUTPUT=${LANVEX_INSTALLER}
    -DLANVEX_LAUNCHER=$<TARGET_FILE:lanvex>
    -DLANVEX_PUBLISHER_TOOL=$<TARGET_FILE:lanvex-publish>
    -DLANVEX_ICON=${LANVEX_ICON_FILE}
    -DLANVEX_COPYRIGHT=${PROJECT_SOURCE_DIR}/packaging/copyright
    "-DLANVEX_COPYRIGHT_LINE=${lanvex_copyright_line}"
    -DLANVEX_LICENCES=${lanvex_licences_dir}
    -DLANVEX_LICENCE_LIST=${lanvex_licence_list}
    -DLANVEX_SIGN_UNINSTALLER=${lanvex_sign_uninstaller}
    ${lanvex_installer_script}
  COMMAND ${lanvex_sign_installer}
  DEPENDS ${lanvex_installer_script} ${lanvex_licence_list} ${lanvex_licence_files} ${LANVEX_ICON_FILE}
    ${PROJECT_SOURCE_DIR}/packaging/copyright lanvex lanvex-publish
  VERBATIM)
add_custom_target(lanvex_installer ALL DEPENDS ${LANVEX_INSTALLER})
