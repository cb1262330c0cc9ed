# Authenticode signing of what is shipped for Windows, with Debian's osslsigncode. The certificate
# chain and its key are the signer's own files, named by two cache variables (never kept in the
# tree); without them nothing is signed, and the configuration says so once.
#   lanvex_windows_sign_command(OUT_VAR file): OUT_VAR becomes the command (for add_custom_command's
#     COMMAND) that signs `file` in place and checks the signature, or one that does nothing.
#   lanvex_sign_windows_program(target): signs the target's program each time it is linked.
set(LANVEX_SIGN_CERT "" CACHE FILEPATH "PEM certificate chain that signs the Windows programs and installer (leaf first)")
set(LANVEX_SIGN_KEY "" CACHE FILEPATH "PEM private key (unencrypted) of LANVEX_SIGN_CERT's leaf certificate")

if(WIN32)
  if(LANVEX_SIGN_CERT AND LANVEX_SIGN_KEY)
    find_program(LANVEX_OSSLSIGNCODE osslsigncode REQUIRED)
    find_program(LANVEX_OPENSSL openssl REQUIRED)
    foreach(file IN ITEMS "${LANVEX_SIGN_CERT}" "${LANVEX_SIGN_KEY}")
      if(NOT IS_ABSOLUTE "${file}" OR NOT EXISTS "${file}")
        message(FATAL_ERROR "signing file ${file} does not exist (give an absolute path)")
      endif()
    endforeach()
    message(STATUS "Windows programs and installer are signed with ${LANVEX_SIGN_CERT}")
  elseif(LANVEX_SIGN_CERT OR LANVEX_SIGN_KEY)
    message(FATAL_ERROR "set both LANVEX_SIGN_CERT and LANVEX_SIGN_KEY to sign, or neither")
  else()
    message(NOTICE "Nothing is signed: set LANVEX_SIGN_CERT and LANVEX_SIGN_KEY to sign the Windows programs and installer")
  endif()
endif()

function(lanvex_windows_sign_command out_var file)
  if(LANVEX_SIGN_CERT AND LANVEX_SIGN_KEY)
    set(${out_var} bash ${PROJECT_SOURCE_DIR}/cmake/windows/sign-file.sh
        ${LANVEX_OSSLSIGNCODE} ${LANVEX_OPENSSL} ${LANVEX_SIGN_CERT} ${LANVEX_SIGN_KEY} ${file} PARENT_SCOPE)
  else()
    set(${out_var} ${CMAKE_COMMAND} -E true PARENT_SCOPE)
  endif()
endfunction()

function(lanvex_sign_windows_program target)
  if(NOT WIN32 OR NOT (LANVEX_SIGN_CERT AND LANVEX_SIGN_KEY))
    return()
  endif()
  lanvex_windows_sign_command(sign "$<TARGET_FILE:${target}>")
  add_custom_command(TARGET ${target} POST_BUILD COMMAND ${sign} VERBATIM)
endfunction()
