# Installing on Linux as a desktop application: the two programs in bin/, the menu entry and its
# icon, a manual page for each program and the documents Debian wants beside them; and CPack's
# Debian package of exactly that (scripts/package-deb.sh builds and checks it). Only lanvex and
# lanvex-publish are installed: the tests, the simulated engines and the benchmarks are for this
# tree alone. Windows ships its own zip (scripts/build-windows.sh), so nothing here applies there.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

include(GNUInstallDirs)

# Directories made on the way get the usual modes whatever the umask of whoever installs.
set(lanvex_directory_permissions
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${lanvex_directory_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${lanvex_directory_permissions})

set(lanvex_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(lanvex_packaging_out ${PROJECT_BINARY_DIR}/packaging)

# Manual pages and the change log go out compressed, as Debian wants them; gzip -n leaves the
# name and time out, so the same text always gives the same bytes.
find_program(LANVEX_GZIP gzip REQUIRED)
set(lanvex_compressed_documents)
function(lanvex_compress source output)
  get_filename_component(name ${output} NAME_WLE)
  set(plain ${lanvex_packaging_out}/compressing/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lanvex_packaging_out}/compressing
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${LANVEX_GZIP} -9 -n -f ${plain}
    COMMAND ${CMAKE_COMMAND} -E rename ${plain}.gz ${output}
    DEPENDS ${source}
    VERBATIM)
  set(lanvex_compressed_documents ${lanvex_compressed_documents} ${output} PARENT_SCOPE)
endfunction()

foreach(page lanvex.1 lanvex-publish.1)
  configure_file(${lanvex_packaging_dir}/${page}.in ${lanvex_packaging_out}/${page} @ONLY)
  lanvex_compress(${lanvex_packaging_out}/${page} ${lanvex_packaging_out}/${page}.gz)
endforeach()
# A version without a Debian revision makes the package a native one, whose change log Debian
# names changelog.gz.
lanvex_compress(${lanvex_packaging_dir}/changelog ${lanvex_packaging_out}/changelog.gz)
add_custom_target(lanvex_packaging_documents ALL DEPENDS ${lanvex_compressed_documents})

# The copyright file also carries the terms of what the programs contain: libarchive, when it
# comes from its static archive, in the words of the Debian package that provides that archive.
file(READ ${lanvex_packaging_dir}/copyright lanvex_copyright)
set(lanvex_libarchive_copyright /usr/share/doc/libarchive-dev/copyright)
if(LANVEX_LIBARCHIVE_STATIC)
  if(EXISTS ${lanvex_libarchive_copyright})
    file(READ ${lanvex_libarchive_copyright} libarchive_copyright)
    string(APPEND lanvex_copyright
      "\nlanvex and lanvex-publish contain libarchive, linked statically. Its copyright\n"
      "and licence terms, as Debian's libarchive-dev package gives them, follow.\n\n"
      "${libarchive_copyright}")
  else()
    message(WARNING "libarchive is linked statically but ${lanvex_libarchive_copyright} is missing: "
      "what this tree installs lacks libarchive's licence terms")
  endif()
endif()
# Written only when it changes, so that an unchanged tree installs nothing new.
file(WRITE ${lanvex_packaging_out}/copyright.new "${lanvex_copyright}")
file(COPY_FILE ${lanvex_packaging_out}/copyright.new ${lanvex_packaging_out}/copyright ONLY_IF_DIFFERENT)

install(TARGETS lanvex lanvex-publish RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${lanvex_packaging_dir}/lanvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${lanvex_packaging_dir}/lanvex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${lanvex_packaging_out}/lanvex.1.gz ${lanvex_packaging_out}/lanvex-publish.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${lanvex_packaging_out}/copyright ${lanvex_packaging_out}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME lanvex)
set(CPACK_PACKAGE_VENDOR "The Lanvex developers")
set(CPACK_PACKAGE_CONTACT "Lanvex developers <maintainers@lanvex.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop launcher for proof-of-work privacy chains")
set(CPACK_PACKAGE_DESCRIPTION [=[Lanvex runs a proof-of-work privacy chain on this computer: it starts the
chain's full node and wallet engines and serves a dashboard on 127.0.0.1,
opened in the browser, to follow sync and peers, create, restore or unlock
the wallet and start solo mining. Without a chain beside it, it is a manager
that installs chains from its publisher's signed catalogue, each package
proved against that catalogue before it is unpacked.

The package also holds lanvex-publish, the publisher's tool that signs
catalogues and packs engine packages.]=])
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from what the programs link (dpkg-shlibdeps); the publisher's TLS is checked
# against the system's certificate authorities, and the dashboard opens through xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
