# lanvex_add_windows_resources(TARGET DESCRIPTION text): gives a Windows program its icon, its
# application manifest (run as the invoker, long paths, UTF-8 as the active code page) and its
# version record. No effect on other platforms.
#
# The icon is drawn from packaging/lanvex.svg at build time: rsvg-convert renders each size and
# icotool packs them into lanvex.ico in the build folder, the largest kept as PNG as Windows
# reads it since Vista. The same SVG and tools give the same bytes.
if(WIN32)
  find_program(LANVEX_RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(LANVEX_ICOTOOL icotool REQUIRED)
  set(LANVEX_ICON_FILE ${CMAKE_BINARY_DIR}/lanvex.ico)
  set(lanvex_icon_source ${CMAKE_SOURCE_DIR}/packaging/lanvex.svg)
  set(lanvex_icon_directory ${CMAKE_BINARY_DIR}/icon)
  set(lanvex_icon_commands)
  set(lanvex_icon_images)
  foreach(size IN ITEMS 16 24 32 48 64 256)
    set(image ${lanvex_icon_directory}/lanvex-${size}.png)
    list(APPEND lanvex_icon_commands COMMAND ${LANVEX_RSVG_CONVERT} --width=${size} --height=${size} --output=${image} ${lanvex_icon_source})
    if(size EQUAL 256)
      list(APPEND lanvex_icon_images --raw=${image})
    else()
      list(APPEND lanvex_icon_images ${image})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${LANVEX_ICON_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lanvex_icon_directory}
    ${lanvex_icon_commands}
    COMMAND ${LANVEX_ICOTOOL} --create --output=${LANVEX_ICON_FILE} ${lanvex_icon_images}
    DEPENDS ${lanvex_icon_source}
    VERBATIM)
  add_custom_target(lanvex_icon DEPENDS ${LANVEX_ICON_FILE})
endif()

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
  # windres names no dependencies of its own: the icon is made before the resources are compiled.
  set_source_files_properties(${directory}/program.rc PROPERTIES OBJECT_DEPENDS ${LANVEX_ICON_FILE})
  add_dependencies(${target} lanvex_icon)
endfunction()
