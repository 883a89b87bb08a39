# Cross-compiles the Windows build with Debian's MinGW-w64 (posix threads, so
# std::thread and std::mutex work). The runtime is linked statically: the
# executables run under Wine or on a bare Windows machine without extra DLLs.
#
#   cmake -S . -B build-mingw -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw.cmake \
#         -DQB_BUILD_QT=OFF -DQB_BUILD_BENCH=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QB_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QB_MINGW_TRIPLE}-windres)

# Prefixes of libraries cross-built for Windows (Qt, libcurl) join the
# search roots through -DCMAKE_FIND_ROOT_PATH on the command line.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 API level; UNICODE so that a bare API name means its W form.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX)

# QB_MINGW_STATIC_RUNTIME=OFF links the MinGW runtime as DLLs instead: the
# whole program does so, to share one C++ runtime with its Qt DLLs.
option(QB_MINGW_STATIC_RUNTIME "Link the MinGW C and C++ runtime statically" ON)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QB_MINGW_STATIC_RUNTIME)
if(QB_MINGW_STATIC_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()

# Test executables are run through Wine when CTest drives them from Linux.
find_program(QB_WINE_PROGRAM NAMES wine wine64)
if(QB_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QB_WINE_PROGRAM})
endif()

# List the tests when CTest runs (under Wine), not while building, so that a
# build needs no Wine prefix.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
