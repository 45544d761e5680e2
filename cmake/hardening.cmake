# Hardening of the released binaries, as Debian's dpkg-buildflags gives it for
# hardening=+all: fortified C library calls, stack protection, stack clash
# protection, control-flow protection where the processor has it, and a
# read-only, fully bound relocation table. Each flag is taken only where the
# compiler and linker accept it for the target (control-flow protection is
# x86 only, for instance). ELF hosts only: segmerge.exe keeps the
# randomisation and no-execute marks that MinGW's linker sets by default.
#
# Defines the interface library segmerge_hardening.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

add_library(segmerge_hardening INTERFACE)
option(SEGMERGE_HARDEN "Build with the hardening flags of Debian's hardening=+all" ON)
if(NOT SEGMERGE_HARDEN OR WIN32)
  return()
endif()

# Fortification needs optimisation to see object sizes; level 3 where the
# compiler can tell sizes known only at run time.
check_cxx_source_compiles("
  #if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
  #error no dynamic object sizes
  #endif
  int main() { return 0; }" SEGMERGE_HAS_DYNAMIC_OBJECT_SIZE)
if(SEGMERGE_HAS_DYNAMIC_OBJECT_SIZE)
  set(fortify 3)
else()
  set(fortify 2)
endif()
target_compile_options(segmerge_hardening INTERFACE
  $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${fortify}>)

# A flag is taken only if it compiles without a warning: Apple's clang, for
# one, accepts -fstack-clash-protection and then warns that it is unused on
# every compile, which a build with warnings as errors cannot pass.
set(CMAKE_REQUIRED_FLAGS -Werror)
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "SEGMERGE_HAS${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    target_compile_options(segmerge_hardening INTERFACE ${flag})
  endif()
endforeach()

# ELF's read-only relocations mean nothing to Apple's linker, which refuses
# the flag; a linker that ignores it passes the check, so it is not asked.
if(NOT APPLE)
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" SEGMERGE_HAS_RELRO_NOW)
endif()
unset(CMAKE_REQUIRED_FLAGS)
if(SEGMERGE_HAS_RELRO_NOW)
  target_link_options(segmerge_hardening INTERFACE "LINKER:-z,relro,-z,now")
endif()
