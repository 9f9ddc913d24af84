# Installs the frei0r filter FILTER where frei0r hosts look for it, and its Kdenlive effect
# description KDENLIVE_XML where Kdenlive looks for effects:
#   PREFIX empty: ~/.frei0r-1/lib/ and ${XDG_DATA_HOME:-~/.local/share}/kdenlive/effects/
#   PREFIX given: PREFIX/lib/frei0r-1/ and PREFIX/share/kdenlive/effects/
cmake_minimum_required(VERSION 3.25)
foreach(input FILTER KDENLIVE_XML)
  if(NOT EXISTS "${${input}}")
    message(FATAL_ERROR "install-frei0r: ${input} ${${input}} does not exist")
  endif()
endforeach()
if(PREFIX)
  set(filter_dir "${PREFIX}/lib/frei0r-1")
  set(effects_dir "${PREFIX}/share/kdenlive/effects")
else()
  if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "install-frei0r: HOME is not set; give PREFIX")
  endif()
  set(filter_dir "$ENV{HOME}/.frei0r-1/lib")
  if(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
    set(effects_dir "$ENV{XDG_DATA_HOME}/kdenlive/effects")
  else()
    set(effects_dir "$ENV{HOME}/.local/share/kdenlive/effects")
  endif()
endif()
file(INSTALL "${FILTER}" DESTINATION "${filter_dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${KDENLIVE_XML}" DESTINATION "${effects_dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
