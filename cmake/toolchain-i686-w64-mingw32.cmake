# The 32-bit Windows program. These machines cannot run 32-bit code, so
# there is no emulator: the build is compiled and linked, not tested.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MORVALIN_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
