# The 32-bit Windows program. Its tests run under 32-bit Wine through qemu's
# i386 emulation, which scripts/i386-emulation prepares (these machines
# cannot execute 32-bit code themselves).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MORVALIN_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run;--i386)
