# Installs the OpenFX bundle into a folder hosts search: PREFIX/Undulor.ofx.bundle, in
# place of the one there before.
#
#   cmake -DBUNDLE=<Undulor.ofx.bundle> -DPREFIX=<folder> -P InstallOfx.cmake
foreach(var BUNDLE PREFIX)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "InstallOfx.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${BUNDLE}/Contents")
  message(FATAL_ERROR "no bundle at ${BUNDLE}: run make ofx first")
endif()
get_filename_component(name "${BUNDLE}" NAME)
file(REMOVE_RECURSE "${PREFIX}/${name}")
file(MAKE_DIRECTORY "${PREFIX}")
file(COPY "${BUNDLE}" DESTINATION "${PREFIX}")
message(STATUS "installed: ${PREFIX}/${name}")
