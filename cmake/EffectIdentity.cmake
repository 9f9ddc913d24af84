# The effect's own identity for the packages: NAME, VERSION (major.minor.bug) and CATEGORY
# (the display text of its category), read from effect/effect_info.h, which the
# registration resource is made from too. Needs SOURCE_DIR.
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

# Writes `zip` from the entries of `stage`, at a fixed time, so that the same files make
# the same archive.
function(write_zip stage zip)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip --mtime=2000-01-01 ${ARGN}
                  WORKING_DIRECTORY "${stage}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not write ${zip}")
  endif()
endfunction()
