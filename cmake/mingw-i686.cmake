# Cross-build for 32-bit x86 Windows: the program as it ships.
set(MINGW_PROCESSEUR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
