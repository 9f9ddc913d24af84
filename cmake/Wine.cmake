# Windows programs built here run under Wine: the tests through CTest and the resource
# generator during the build, all through CMAKE_CROSSCOMPILING_EMULATOR. They share one
# Wine prefix inside the build tree, made once per build (undulor_wine_prefix) rather
# than by whichever program happens to start first.
find_program(UNDULOR_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
find_program(UNDULOR_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine)
find_program(UNDULOR_ENV env)
if(NOT UNDULOR_WINE OR NOT UNDULOR_WINESERVER)
  message(FATAL_ERROR "Wine is needed to run the Windows build's programs (Debian: wine64)")
endif()

set(UNDULOR_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine)
# Quiet, self-contained, and without the Mono and Gecko installers a fresh prefix offers.
set(UNDULOR_WINE_ENV WINEPREFIX=${UNDULOR_WINE_PREFIX} WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${UNDULOR_ENV} ${UNDULOR_WINE_ENV} ${UNDULOR_WINE})
endif()

set(stamp ${UNDULOR_WINE_PREFIX}/.undulor-ready)
add_custom_command(
  OUTPUT ${stamp}
  COMMAND ${CMAKE_COMMAND} -DWINE=${UNDULOR_WINE} -DWINESERVER=${UNDULOR_WINESERVER}
          "-DWINE_ENV=${UNDULOR_WINE_ENV}" -DSTAMP=${stamp}
          -P ${CMAKE_CURRENT_LIST_DIR}/MakeWinePrefix.cmake
  COMMENT "Creating the Wine prefix ${UNDULOR_WINE_PREFIX}"
  VERBATIM)
add_custom_target(undulor_wine_prefix ALL DEPENDS ${stamp})
