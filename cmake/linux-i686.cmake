# Cross-compiles for Linux on 32-bit x86 (i686) with Debian's g++-i686-linux-gnu;
# the tests run under qemu-i386.
set(SEGMERGE_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SEGMERGE_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
