# Fails unless the module's dynamic symbol table defines exactly the names in EXPECTED (a
# list; MainEntry alone when not given).
if(NOT DEFINED EXPECTED)
  set(EXPECTED MainEntry)
endif()
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX REPLACE "[0-9a-fA-F]+ [A-Za-z] " "" names "${symbols}")
string(STRIP "${names}" names)
string(REPLACE "\n" ";" names "${names}")
list(SORT names)
list(SORT EXPECTED)
if(NOT names STREQUAL EXPECTED)
  message(FATAL_ERROR "${MODULE} exports:\n${symbols}\nexpected ${EXPECTED} alone")
endif()
