# Cross build for aarch64 Linux with Debian's cross compiler, against a root of arm64
# packages made by tools/aarch64-sysroot.sh (given as QB_SYSROOT). Programs built here
# run under qemu-aarch64 with that root, so CTest runs the unit tests under emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT QB_SYSROOT)
  message(FATAL_ERROR "QB_SYSROOT: the arm64 root made by tools/aarch64-sysroot.sh")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QB_SYSROOT)
set(CMAKE_SYSROOT ${QB_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${QB_SYSROOT})

# The target's interpreter answers the build's questions (module suffix and the like);
# its headers are the root's.
set(Python3_INCLUDE_DIR ${QB_SYSROOT}/usr/include/python3.11)
