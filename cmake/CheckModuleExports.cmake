# Fails unless the module's dynamic symbol table defines MainEntry and nothing else.
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX REPLACE "[0-9a-fA-F]+ [A-Za-z] " "" names "${symbols}")
string(STRIP "${names}" names)
if(NOT names STREQUAL "MainEntry")
  message(FATAL_ERROR "${MODULE} exports:\n${symbols}\nexpected MainEntry alone")
endif()
