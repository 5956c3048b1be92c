# Cross-build for 32-bit Windows with Debian's MinGW-w64 compilers.
set(TEVLCD_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
