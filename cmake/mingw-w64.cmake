# What both Windows targets share; BREVOCK_WINDOWS_ARCH (x86_64 or i686) is set by the
# toolchain file that includes this. Debian's MinGW-w64 with the posix thread model, which
# std::thread and std::mutex need; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${BREVOCK_WINDOWS_ARCH})
set(CMAKE_C_COMPILER ${BREVOCK_WINDOWS_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${BREVOCK_WINDOWS_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${BREVOCK_WINDOWS_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${BREVOCK_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(BREVOCK_WINE NAMES wine)
if(BREVOCK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BREVOCK_WINE})
endif()
