# Cross-compiling the Windows x86-64 program on Linux with MinGW-w64 (the POSIX-threads flavour,
# which has <thread> and the rest of the C++23 library). Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_varno_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_varno_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_varno_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_varno_mingw}-windres)
set(CMAKE_AR ${_varno_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_varno_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot only: the Linux ones in /usr/include and
# /usr/lib would compile but describe another system.
set(CMAKE_FIND_ROOT_PATH /usr/${_varno_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VARNO_WINE NAMES wine wine64)
if(VARNO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNO_WINE})
endif()

# Every program links the C++ runtime in, so it runs with nothing shipped beside it (under Wine
# too, which would not find the MinGW DLLs).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
