# The system's TinyXML as the imported target `tinyxml`, unless the project
# that includes this has one already. Used by the build and by the installed
# CMake package alike; sets TINYXML_FOUND.
if(TARGET tinyxml)
  set(TINYXML_FOUND TRUE)
  return()
endif()
find_path(TINYXML_INCLUDE_DIR tinyxml.h)
find_library(TINYXML_LIBRARY NAMES tinyxml)
if(TINYXML_INCLUDE_DIR AND TINYXML_LIBRARY)
  set(TINYXML_FOUND TRUE)
  add_library(tinyxml UNKNOWN IMPORTED)
  set_target_properties(tinyxml PROPERTIES
    IMPORTED_LOCATION "${TINYXML_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TINYXML_INCLUDE_DIR}")
else()
  set(TINYXML_FOUND FALSE)
endif()
