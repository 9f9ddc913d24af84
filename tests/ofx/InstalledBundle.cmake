# The bundle installed as `make install-ofx` installs it, into a scratch folder, is what a
# host finds there through OFX_PLUGIN_PATH.
#
#   cmake -DBUNDLE=<bundle> -DSCRATCH=<folder> -DFINDER=<find_installed> -DSOURCE_DIR=<project>
#         -P InstalledBundle.cmake
file(REMOVE_RECURSE "${SCRATCH}")
set(prefix "${SCRATCH}/home/OFX/Plugins")
# Twice: installing again replaces the bundle.
foreach(time 1 2)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DBUNDLE=${BUNDLE} -DPREFIX=${prefix}
                          -P "${SOURCE_DIR}/cmake/InstallOfx.cmake" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the install failed")
  endif()
endforeach()
# Hosts skip a folder whose name starts with '@'.
file(MAKE_DIRECTORY "${prefix}/@disabled")
file(COPY "${BUNDLE}" DESTINATION "${prefix}/@disabled")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "OFX_PLUGIN_PATH=${SCRATCH}/nowhere:${prefix}"
                        ${FINDER} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a host does not find and load the installed bundle")
endif()
