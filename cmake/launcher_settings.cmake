# A launcher's build settings live in one small library of generated sources (the settings and
# the dashboard page, which shows the publisher's host), so a launcher built with other settings
# relinks the same lanvex_core objects with another such library instead of recompiling them.
#
# lanvex_add_settings(NAME HOST host KEY key CONNECT_TO address:port CA_FILE path OUTPUT_DIR dir
#                     [RELEASE_CHECK_SECONDS seconds])
function(lanvex_add_settings name)
  cmake_parse_arguments(PARSE_ARGV 1 SETTINGS "" "HOST;KEY;CONNECT_TO;CA_FILE;OUTPUT_DIR;RELEASE_CHECK_SECONDS" "")
  if("${SETTINGS_RELEASE_CHECK_SECONDS}" STREQUAL "")
    set(SETTINGS_RELEASE_CHECK_SECONDS 86400)
  elseif(NOT "${SETTINGS_RELEASE_CHECK_SECONDS}" MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${name}: the release check interval must be a number of seconds, not \"${SETTINGS_RELEASE_CHECK_SECONDS}\"")
  endif()
  if(NOT "${SETTINGS_HOST}" MATCHES "^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$")
    message(FATAL_ERROR "${name}: the publisher host must be a lower-case host name, not \"${SETTINGS_HOST}\"")
  endif()
  if(NOT "${SETTINGS_KEY}" STREQUAL "" AND NOT "${SETTINGS_KEY}" MATCHES "^[A-Za-z0-9+/]*=*$")
    message(FATAL_ERROR "${name}: the catalogue key must be standard Base64, not \"${SETTINGS_KEY}\"")
  endif()
  if(NOT "${SETTINGS_CONNECT_TO}" STREQUAL "" AND NOT "${SETTINGS_CONNECT_TO}" MATCHES "^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\]):[0-9]+$")
    message(FATAL_ERROR "${name}: connect-to must be ADDRESS:PORT, not \"${SETTINGS_CONNECT_TO}\"")
  endif()
  if("${SETTINGS_CA_FILE}" MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "${name}: the trust file's path must not hold quotes, backslashes or line breaks")
  endif()

  # Every page file in desktop/ui is embedded and served (http/page_routes.h), so a new module
  # needs no list of its own.
  file(GLOB ui_depends CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/desktop/ui/*.html
       ${PROJECT_SOURCE_DIR}/desktop/ui/*.js ${PROJECT_SOURCE_DIR}/desktop/ui/*.css)
  set(ui_files)
  foreach(f ${ui_depends})
    file(RELATIVE_PATH ui_file ${PROJECT_SOURCE_DIR}/desktop ${f})
    list(APPEND ui_files ${ui_file})
  endforeach()
  set(embedded_cpp ${SETTINGS_OUTPUT_DIR}/embedded_files.cpp)
  add_custom_command(
    OUTPUT ${embedded_cpp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/desktop -DOUTPUT=${embedded_cpp}
            "-DFILES=${ui_files}" "-DPUBLISHER_HOST=${SETTINGS_HOST}"
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${ui_depends} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding the dashboard page for ${name}"
    VERBATIM)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/build_settings.cpp.in ${SETTINGS_OUTPUT_DIR}/build_settings.cpp @ONLY)

  add_library(${name} STATIC ${embedded_cpp} ${SETTINGS_OUTPUT_DIR}/build_settings.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/desktop)
endfunction()

# lanvex_add_launcher(TARGET SETTINGS settings_library): the launcher executable on lanvex_core
# with the given settings.
function(lanvex_add_launcher target)
  cmake_parse_arguments(PARSE_ARGV 1 LAUNCHER "" "SETTINGS" "")
  add_executable(${target} ${PROJECT_SOURCE_DIR}/desktop/main.cpp)
  target_link_libraries(${target} PRIVATE lanvex_core ${LAUNCHER_SETTINGS})
  # A windowed program on Windows, so starting it opens no console window; MSVC then looks for
  # WinMain unless told to enter through main as usual. No effect elsewhere.
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE)
  if(MSVC)
    target_link_options(${target} PRIVATE /ENTRY:mainCRTStartup)
  endif()
  lanvex_add_windows_resources(${target} DESCRIPTION "Lanvex launcher")
endfunction()
