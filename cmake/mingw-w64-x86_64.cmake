# Cross-build of a native 64-bit Windows console program with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64-posix). The program is linked statically, the C++ runtime and the
# threading library included, so peld.exe runs on a bare Windows without any DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELD_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELD_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELD_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PELD_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELD_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
