# The Windows cross toolchain with the POSIX thread model of the run-time library (std::thread and
# std::mutex), which Google Benchmark needs; only chibisaver-bench.exe is built with it.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER ${CHIBI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CHIBI_MINGW_PREFIX}-g++-posix)
