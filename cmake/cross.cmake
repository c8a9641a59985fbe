# SPDX-License-Identifier: GPL-2.0-or-later
# Builds for another Debian architecture with Debian's cross toolchain and that architecture's -dev
# packages (multiarch), as .ci/arm does: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross.cmake
# -DSTUDIO2DUMP_TRIPLET=aarch64-linux-gnu (or arm-linux-gnueabihf). The programs and tests it makes
# run where qemu-user is registered with binfmt_misc, as on the architecture itself.
set(STUDIO2DUMP_TRIPLET "$ENV{STUDIO2DUMP_TRIPLET}" CACHE STRING "The GNU triplet to build for")
if(NOT STUDIO2DUMP_TRIPLET)
  message(FATAL_ERROR "cross.cmake needs STUDIO2DUMP_TRIPLET (aarch64-linux-gnu, arm-linux-gnueabihf)")
endif()
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${STUDIO2DUMP_TRIPLET}")
set(CMAKE_C_COMPILER ${STUDIO2DUMP_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${STUDIO2DUMP_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${STUDIO2DUMP_TRIPLET})
# pkg-config finds that architecture's libraries, not this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${STUDIO2DUMP_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
