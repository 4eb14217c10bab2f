# Cross-build for Windows with Debian's mingw-w64 toolchain, for the
# processor MINGW_PROCESSEUR that the including toolchain file sets.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_PROCESSEUR})

# The -posix compilers: the default (win32 thread model) ones have no
# std::thread, std::mutex nor std::latch.
set(CMAKE_C_COMPILER ${MINGW_PROCESSEUR}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PROCESSEUR}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PROCESSEUR}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PROCESSEUR}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The host's packages describe Linux libraries and /usr/include.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
