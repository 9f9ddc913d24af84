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

file(READ "${SOURCE_DIR}/effect/effect_info.h" info)
function(read_constant name out)
  string(REGEX MATCH "${name} = ([^;]+);" whole "${info}")
  if(whole STREQUAL "")
    message(FATAL_ERROR "effect/effect_info.h has no ${name}")
  endif()
  string(REGEX REPLACE "^\"(.*)\"$" "\\1" value "${CMAKE_MATCH_1}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
read_constant(kMajorVersion major)
read_constant(kMinorVersion minor)
read_constant(kBugVersion bug)
read_constant(kEffectName NAME)
read_constant(kEffectCategory category)
# The category's display text follows the '=' of its localisation key.
string(REGEX REPLACE "^.*=" "" CATEGORY "${category}")
set(VERSION "${major}.${minor}.${bug}")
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
# Entries at a fixed time, so that the same module makes the same archive.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip --mtime=2000-01-01
                        "${MODULE_NAME}" README.txt
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write ${zip}")
endif()
file(REMOVE_RECURSE "${stage}")
message(STATUS "package: ${zip}")
