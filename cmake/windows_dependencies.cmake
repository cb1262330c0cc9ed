# The libraries of the Windows build: static archives that scripts/windows-deps.sh built from
# Debian's sources into the prefix the toolchain file searches (LANVEX_WINDOWS_DEPS), under the
# same target names as the Linux build's.
if(NOT LANVEX_WINDOWS_DEPS)
  message(FATAL_ERROR "LANVEX_WINDOWS_DEPS is not set: build through scripts/build-windows.sh")
endif()

# The prefix lies in the builder's home: file names its headers compile into the programs (GCC
# names system headers by their real path) are written as if it were a fixed one.
file(REAL_PATH "${LANVEX_WINDOWS_DEPS}" deps_real_path)
set(deps_paths "${LANVEX_WINDOWS_DEPS}" "${deps_real_path}")
list(REMOVE_DUPLICATES deps_paths)
foreach(deps_path IN LISTS deps_paths)
  add_compile_options("-ffile-prefix-map=${deps_path}=/lanvex-windows-deps")
endforeach()

# What was found in another prefix stays in CMake's cache; a new prefix is searched anew.
if(NOT LANVEX_WINDOWS_DEPS STREQUAL "${LANVEX_WINDOWS_DEPS_SEARCHED}")
  foreach(found LANVEX_BOOST_INCLUDE_DIR LANVEX_BOOST_JSON_LIBRARY LANVEX_LIBARCHIVE_STATIC LANVEX_LIBARCHIVE_INCLUDE_DIR
                LANVEX_ZLIB_STATIC LANVEX_QRENCODE_STATIC LANVEX_QRENCODE_INCLUDE_DIR
                OPENSSL_INCLUDE_DIR LIB_EAY SSL_EAY CURL_DIR re2_DIR GTest_DIR)
    unset(${found} CACHE)
  endforeach()
  set(LANVEX_WINDOWS_DEPS_SEARCHED "${LANVEX_WINDOWS_DEPS}" CACHE INTERNAL "The prefix the libraries were found in")
endif()

# Boost's headers are the Linux package's; Boost.JSON's compiled part was built for Windows.
find_path(LANVEX_BOOST_INCLUDE_DIR boost/version.hpp REQUIRED)
find_library(LANVEX_BOOST_JSON_LIBRARY NAMES libboost_json.a REQUIRED)
add_library(Boost::json STATIC IMPORTED)
set_target_properties(Boost::json PROPERTIES IMPORTED_LOCATION ${LANVEX_BOOST_JSON_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LANVEX_BOOST_INCLUDE_DIR}
  # Asio's sockets.
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")

set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3.0 REQUIRED)
# What the static libcrypto calls of Windows: sockets, the certificate store, the random source.
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt advapi32 user32)

find_package(CURL CONFIG REQUIRED)

find_library(LANVEX_LIBARCHIVE_STATIC NAMES libarchive.a REQUIRED)
find_path(LANVEX_LIBARCHIVE_INCLUDE_DIR archive.h REQUIRED)
find_library(LANVEX_ZLIB_STATIC NAMES libz.a REQUIRED)
add_library(lanvex_libarchive STATIC IMPORTED)
set_target_properties(lanvex_libarchive PROPERTIES IMPORTED_LOCATION ${LANVEX_LIBARCHIVE_STATIC}
  INTERFACE_INCLUDE_DIRECTORIES ${LANVEX_LIBARCHIVE_INCLUDE_DIR}
  # Without it archive.h declares every function as imported from a DLL.
  INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
  INTERFACE_LINK_LIBRARIES "${LANVEX_ZLIB_STATIC};bcrypt")

find_package(re2 CONFIG REQUIRED)
add_library(lanvex_re2 ALIAS re2::re2)

find_library(LANVEX_QRENCODE_STATIC NAMES libqrencode.a REQUIRED)
find_path(LANVEX_QRENCODE_INCLUDE_DIR qrencode.h REQUIRED)
add_library(lanvex_qrencode STATIC IMPORTED)
set_target_properties(lanvex_qrencode PROPERTIES IMPORTED_LOCATION ${LANVEX_QRENCODE_STATIC}
  INTERFACE_INCLUDE_DIRECTORIES ${LANVEX_QRENCODE_INCLUDE_DIR}
  # It was built on winpthread, which guards its shared Reed-Solomon tables.
  INTERFACE_LINK_LIBRARIES Threads::Threads)
