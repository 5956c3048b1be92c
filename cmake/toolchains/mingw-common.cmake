# What the two MinGW-w64 toolchain files share; each sets
# TEVLCD_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first. The win32 thread
# model needs no threading DLL beside the program.
set(CMAKE_SYSTEM_NAME Windows)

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
