# Cross toolchain for the Windows build: 32-bit Windows programs with Debian's MinGW-w64.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CHIBI_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${CHIBI_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${CHIBI_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${CHIBI_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CHIBI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The system's own texts are Shift-JIS (code page 932) in this build, as the platform expects them.
set(CMAKE_CXX_FLAGS_INIT "-fexec-charset=CP932")
set(CMAKE_C_FLAGS_INIT "-fexec-charset=CP932")
# One self-contained executable per program: no MinGW run-time DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
