# The resource generator on bad sources: each must fail with one message that names the
# source and the line. GEN: the generator; WORK: a scratch directory.
set(cases
  "unknown kind|name strng kEffectName|bad.pipl:1: unknown kind \"strng\""
  "unknown constant|kind code eFKT\nname pstring kNoSuchName|bad.pipl:2: \"kNoSuchName\" is not a text constant"
  "key of three characters|nam pstring kEffectName|bad.pipl:1: key \"nam\" is not four characters"
  "value too wide|eINF short 65536|bad.pipl:1: 65536 does not fit"
  "version without minor|ePVR version 2|bad.pipl:1: version \"2\" is not major.minor"
  "not a number|aeFL long 12x|bad.pipl:1: \"12x\" is not a number"
  "key twice|eVER long 1\neVER long 2|bad.pipl:2: key \"eVER\" appears twice"
  "missing value|kind code|bad.pipl:1: expected \"key kind value\""
  "only comments|# nothing here|bad.pipl: no properties"
)
file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 source)
  list(GET fields 2 expected)
  string(REPLACE "\\n" "\n" source "${source}")
  file(WRITE ${WORK}/bad.pipl "${source}\n")
  execute_process(COMMAND ${GEN} ${WORK}/bad.pipl ${WORK}/out.rc ${WORK}/out.bin
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${err}" "${expected}" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "${name}: exit ${rc}, stderr \"${err}\", expected \"${expected}\"\n")
  endif()
endforeach()
execute_process(COMMAND ${GEN} ${WORK}/missing.pipl ${WORK}/out.rc ${WORK}/out.bin
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "missing.pipl: cannot open the resource source")
  string(APPEND failures "missing source: exit ${rc}, stderr \"${err}\"\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
