# The MEX files, one per line in gateway-manifest.txt: the name, then the
# sources of the file in gateway/. Sets VELKARD_MEX_NAMES, for each name
# VELKARD_MEX_SOURCES_<name> (full paths) and VELKARD_GATEWAY_SOURCES (every
# gateway source once).
set(_manifest ${PROJECT_SOURCE_DIR}/gateway-manifest.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_manifest})
file(STRINGS ${_manifest} _lines)
set(VELKARD_MEX_NAMES)
set(VELKARD_GATEWAY_SOURCES)
foreach(_line IN LISTS _lines)
  separate_arguments(_words UNIX_COMMAND "${_line}")
  list(POP_FRONT _words _name)
  if(NOT _words)
    message(FATAL_ERROR "gateway-manifest.txt names ${_name} without sources")
  endif()
  list(APPEND VELKARD_MEX_NAMES ${_name})
  list(TRANSFORM _words PREPEND ${PROJECT_SOURCE_DIR}/gateway/)
  set(VELKARD_MEX_SOURCES_${_name} ${_words})
  list(APPEND VELKARD_GATEWAY_SOURCES ${_words})
endforeach()
if(NOT VELKARD_MEX_NAMES)
  message(FATAL_ERROR "no MEX files in gateway-manifest.txt")
endif()
list(REMOVE_DUPLICATES VELKARD_GATEWAY_SOURCES)
