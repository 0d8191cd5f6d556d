# The 64-bit twin of the Windows program, whose tests run under wine64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MORVALIN_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

find_program(MORVALIN_WINE64 NAMES wine64 HINTS /usr/lib/wine /usr/lib/wine64 NO_CMAKE_FIND_ROOT_PATH)
if(MORVALIN_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run;${MORVALIN_WINE64})
endif()
