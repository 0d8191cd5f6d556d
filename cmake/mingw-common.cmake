# Shared part of the MinGW-w64 cross toolchains. The -posix compilers carry
# the thread model that std::thread and std::mutex need; the default ones
# do not.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MORVALIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVALIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVALIN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MORVALIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file that needs no DLL beside it: only system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wide-character Windows API throughout, and nothing older than Vista.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0600)

# SQLite, built from Debian's sources for this triplet by scripts/mingw-sqlite
# (scripts/setup windows runs it) into the user's cache folder.
if(DEFINED ENV{MORVALIN_CACHE})
  set(morvalin_cache_home $ENV{MORVALIN_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(morvalin_cache_home $ENV{XDG_CACHE_HOME}/morvalin)
else()
  set(morvalin_cache_home $ENV{HOME}/.cache/morvalin)
endif()
set(MORVALIN_MINGW_SQLITE ${morvalin_cache_home}/mingw-sqlite/${MORVALIN_MINGW_TRIPLET}
    CACHE PATH "SQLite built for the Windows program (include/, lib/)")
