# Cross-build for 64-bit x86 Windows: the same sources, for Wine on a kernel
# that runs no 32-bit program.
set(MINGW_PROCESSEUR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
