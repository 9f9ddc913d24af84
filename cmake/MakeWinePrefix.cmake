# Creates (or updates) a Wine prefix and waits until Wine has written it to disk; then
# touches STAMP. WINE_ENV: the NAME=value list the prefix's programs run with.
execute_process(
  COMMAND env ${WINE_ENV} ${WINE} wineboot --init
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wineboot failed (${rc}):\n${out}")
endif()
execute_process(COMMAND env ${WINE_ENV} ${WINESERVER} -w RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wineserver -w failed (${rc})")
endif()
file(TOUCH ${STAMP})
