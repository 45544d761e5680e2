# Cross-compiles for Linux on 64-bit ARM (aarch64) with Debian's g++-aarch64-linux-gnu;
# the tests run under qemu-aarch64.
set(SEGMERGE_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SEGMERGE_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
