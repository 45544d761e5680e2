# Shared by the Linux cross toolchains: Debian's cross compiler for
# SEGMERGE_TRIPLET (g++-<triplet>), and qemu-user as the emulator that runs the
# tests and the built binary on this machine. The toolchain file that
# includes this sets SEGMERGE_TRIPLET, CMAKE_SYSTEM_PROCESSOR and SEGMERGE_QEMU.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${SEGMERGE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SEGMERGE_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${SEGMERGE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No binfmt_misc is needed: every foreign binary is started through qemu,
# which finds the target's loader and libraries under the cross sysroot.
find_program(SEGMERGE_QEMU_PATH NAMES ${SEGMERGE_QEMU})
if(SEGMERGE_QEMU_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SEGMERGE_QEMU_PATH} -L /usr/${SEGMERGE_TRIPLET})
endif()
