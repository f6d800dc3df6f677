# Cross toolchain for Windows with MinGW-w64 (posix threads) and a static runtime;
# the architecture file sets VLN_TOOLCHAIN_ARCH (i686 or x86_64) and includes this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VLN_TOOLCHAIN_ARCH})
set(TOOLCHAIN_PREFIX ${VLN_TOOLCHAIN_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_AR           ${TOOLCHAIN_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       ${TOOLCHAIN_PREFIX}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Code generation flags of the architecture (VLN_TOOLCHAIN_FLAGS), for every C and C++
# unit: the project's, and those of any library built with this file.
set(CMAKE_C_FLAGS_INIT   "${VLN_TOOLCHAIN_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VLN_TOOLCHAIN_FLAGS}")

# No MinGW runtime DLL beside any binary.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
