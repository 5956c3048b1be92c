# Cross-build for 32-bit Windows with Debian's MinGW-w64 compilers. The win32
# thread model needs no threading DLL beside the program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TEVLCD_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TEVLCD_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TEVLCD_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${TEVLCD_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW-w64 tree only, never from the
# build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${TEVLCD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
