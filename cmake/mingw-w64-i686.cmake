# Cross build for 32-bit Windows.
set(BREVOCK_WINDOWS_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
