# Builds the package of the OpenFX plug-in: dist/Undulor-VERSION-ofx.zip with the bundle
# for 64-bit Linux and Windows and its install note.
#
#   cmake -DBUNDLE=<Undulor.ofx.bundle> -DSOURCE_DIR=<project> -DOUT_DIR=<dist> -P PackageOfx.cmake
foreach(var BUNDLE SOURCE_DIR OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "PackageOfx.cmake needs -D${var}=...")
  endif()
endforeach()
foreach(binary Linux-x86-64 Win64)
  if(NOT EXISTS "${BUNDLE}/Contents/${binary}/Undulor.ofx")
    message(FATAL_ERROR "${BUNDLE} has no ${binary} binary: run make ofx first")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/EffectIdentity.cmake)
set(stage "${OUT_DIR}/${NAME}-${VERSION}-ofx")
set(zip "${OUT_DIR}/${NAME}-${VERSION}-ofx.zip")
file(REMOVE_RECURSE "${stage}")
file(REMOVE "${zip}")
file(MAKE_DIRECTORY "${stage}")
configure_file("${SOURCE_DIR}/cmake/ofx-install-note.txt.in" "${stage}/README.txt" @ONLY
               NEWLINE_STYLE CRLF)
file(COPY "${BUNDLE}" DESTINATION "${stage}")
get_filename_component(bundle_name "${BUNDLE}" NAME)
write_zip("${stage}" "${zip}" "${bundle_name}" README.txt)
file(REMOVE_RECURSE "${stage}")
message(STATUS "package: ${zip}")
