# lanvex_add_windows_resources(TARGET DESCRIPTION text): gives a Windows program its application
# manifest (run as the invoker, long paths, UTF-8 as the active code page) and its version record.
# No effect on other platforms.
function(lanvex_add_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 RESOURCES "" "DESCRIPTION" "")
  set(LANVEX_PROGRAM_NAME ${target})
  set(LANVEX_FILE_DESCRIPTION "${RESOURCES_DESCRIPTION}")
  set(LANVEX_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(LANVEX_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(directory ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(LANVEX_MANIFEST_FILE ${directory}/program.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/lanvex.manifest ${LANVEX_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${directory}/program.rc @ONLY)
  target_sources(${target} PRIVATE ${directory}/program.rc)
endfunction()
