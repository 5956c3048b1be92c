# The project's version, read from the public header so that hosts and the
# build agree on it: TEVLCD_VERSION ("MAJOR.MINOR.PATCH"). Runs before project().
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../include/tevlcd.h" version_lines
  REGEX "^#define TEVLCD_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
foreach(part MAJOR MINOR PATCH)
  set(value "")
  foreach(line IN LISTS version_lines)
    if(line MATCHES "^#define TEVLCD_VERSION_${part} +([0-9]+)$")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(value STREQUAL "")
    message(FATAL_ERROR "include/tevlcd.h has no '#define TEVLCD_VERSION_${part} N' line")
  endif()
  list(APPEND version_parts "${value}")
endforeach()
list(JOIN version_parts "." TEVLCD_VERSION)
unset(version_lines)
unset(version_parts)
