# Builds the user's package of the Windows module: dist/Undulor-VERSION-win64.zip with the
# module and a short install note. The version, name and category come from the effect's
# own identity (effect/effect_info.h), which the registration resource is made from.
#
#   cmake -DMODULE=<Undulor.aex> -DSOURCE_DIR=<project> -DOUT_DIR=<dist> -P PackageWindows.cmake
foreach(var MODULE SOURCE_DIR OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "PackageWindows.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS "${MODULE}")
  message(FATAL_ERROR "no module at ${MODULE}: build the mingw preset first")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/EffectIdentity.cmake)
set(MODULE_PATH "${MODULE}")
get_filename_component(MODULE_NAME "${MODULE}" NAME)
set(MODULE "${MODULE_NAME}")

set(stage "${OUT_DIR}/${NAME}-${VERSION}-win64")
set(zip "${OUT_DIR}/${NAME}-${VERSION}-win64.zip")
file(REMOVE_RECURSE "${stage}")
file(REMOVE "${zip}")
file(MAKE_DIRECTORY "${stage}")
configure_file("${SOURCE_DIR}/cmake/install-note.txt.in" "${stage}/README.txt" @ONLY
               NEWLINE_STYLE CRLF)
file(COPY_FILE "${MODULE_PATH}" "${stage}/${MODULE_NAME}" ONLY_IF_DIFFERENT)
write_zip("${stage}" "${zip}" "${MODULE_NAME}" README.txt)
file(REMOVE_RECURSE "${stage}")
message(STATUS "package: ${zip}")
