# Cross build for 64-bit ARM (Raspberry Pi 4/5 and other arm64 computers) with
# Debian's cross compiler, against Debian's arm64 packages unpacked into a
# sysroot; scripts/build-arm64.sh makes the sysroot and configures with this file.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DZELMAR_ARM64_SYSROOT=<sysroot> ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

if(NOT ZELMAR_ARM64_SYSROOT)
  set(ZELMAR_ARM64_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build-arm64/sysroot)
endif()
get_filename_component(ZELMAR_ARM64_SYSROOT ${ZELMAR_ARM64_SYSROOT} ABSOLUTE)
# CMake's compiler checks run in projects of their own: they need it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELMAR_ARM64_SYSROOT)
set(CMAKE_SYSROOT ${ZELMAR_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${ZELMAR_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# moc, rcc and uic run on the build machine: the host's own Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# No binfmt here: arm64 programs (tests, generators) run through the emulator
# explicitly, finding their libraries in the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${ZELMAR_ARM64_SYSROOT})

# pkg-config (libindi, libmicrohttpd) reads only the sysroot's arm64 .pc files,
# never the build machine's, and puts the sysroot before the paths they give.
set(ENV{PKG_CONFIG_LIBDIR}
    "${ZELMAR_ARM64_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:${ZELMAR_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ZELMAR_ARM64_SYSROOT})
unset(ENV{PKG_CONFIG_PATH})
