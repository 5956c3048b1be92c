# TinyXML 2.6. Host and library must share one and the same build of it,
# since the host's document crosses the library boundary.
#
# Elsewhere it is the system's. On Windows it is built here, as a static
# library, from Debian's source package of it (with Debian's patches applied),
# configured as Debian builds its shared library: the STL variant
# (TIXML_USE_STL, which Debian's patched header also enforces) over the same
# three sources. Every Windows host that passes the library a document links
# this same target.
if(TARGET tinyxml)
  return()
endif()

if(WIN32)
  set(TEVLCD_TINYXML_SOURCE_DIR "" CACHE PATH
    "Unpacked and patched TinyXML source package (scripts/windows/fetch_tinyxml.sh)")
  if(NOT EXISTS "${TEVLCD_TINYXML_SOURCE_DIR}/tinyxml.h")
    message(FATAL_ERROR
      "TEVLCD_TINYXML_SOURCE_DIR must name the unpacked TinyXML source package; "
      "scripts/windows/fetch_tinyxml.sh fetches it")
  endif()
  add_library(tinyxml STATIC
    "${TEVLCD_TINYXML_SOURCE_DIR}/tinyxml.cpp"
    "${TEVLCD_TINYXML_SOURCE_DIR}/tinyxmlparser.cpp"
    "${TEVLCD_TINYXML_SOURCE_DIR}/tinyxmlerror.cpp")
  target_include_directories(tinyxml SYSTEM PUBLIC "${TEVLCD_TINYXML_SOURCE_DIR}")
  target_compile_definitions(tinyxml PUBLIC TIXML_USE_STL)
  # Not our code: its warnings are not ours to fix. Debian's build keeps its
  # assertions.
  set_property(TARGET tinyxml PROPERTY COMPILE_OPTIONS -w -UNDEBUG)
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/TinyXmlSystem.cmake")
if(NOT TINYXML_FOUND)
  message(FATAL_ERROR "TinyXML was not found (Debian: libtinyxml-dev)")
endif()
