# Cross-compiles for macOS on Linux with zig, which carries macOS's C headers,
# stubs of libSystem and LLVM's libc++: every source and test compiles and
# links for macOS here, for one processor a build (SEGMERGE_MACOS_ARCH, arm64
# or x86_64), with no SDK. Nothing built this way can run here, and nothing
# built this way is shipped: Homebrew's build with Apple's clang is how a Mac
# gets segmerge.
#
# SEGMERGE_ZIG names the zig program (.ci/install-deps fetches a pinned
# one into its cache; the environment variable of that name, or that cache,
# is the default). Debian's LLVM 14 tools stand in for Apple's
# install_name_tool.
set(CMAKE_SYSTEM_NAME Darwin)

set(SEGMERGE_MACOS_ARCH arm64 CACHE STRING "The processor to build for: arm64 or x86_64")
# zig 0.11 has the headers of macOS 11 to 13; it takes the oldest macOS to
# run on from the target's name, not from -mmacosx-version-min. The project
# names it for every Mac build.
if(NOT CMAKE_OSX_DEPLOYMENT_TARGET)
  set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0)
endif()
if(SEGMERGE_MACOS_ARCH STREQUAL "arm64")
  set(zig_arch aarch64)
elseif(SEGMERGE_MACOS_ARCH STREQUAL "x86_64")
  set(zig_arch x86_64)
else()
  message(FATAL_ERROR "SEGMERGE_MACOS_ARCH is arm64 or x86_64, not ${SEGMERGE_MACOS_ARCH}")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${SEGMERGE_MACOS_ARCH})
set(zig_target ${zig_arch}-macos.${CMAKE_OSX_DEPLOYMENT_TARGET})

if(DEFINED ENV{SEGMERGE_ZIG})
  set(zig_default $ENV{SEGMERGE_ZIG})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(zig_default $ENV{XDG_CACHE_HOME}/segmerge/zig-0.11.0/zig)
else()
  set(zig_default $ENV{HOME}/.cache/segmerge/zig-0.11.0/zig)
endif()
set(SEGMERGE_ZIG ${zig_default} CACHE FILEPATH "The zig program")
if(NOT EXISTS ${SEGMERGE_ZIG})
  message(FATAL_ERROR "zig not found at ${SEGMERGE_ZIG}: .ci/install-deps fetches it")
endif()

# CMake runs a compiler as one program: small scripts hand the target to zig.
# The compiler's drops -Wl,-v, which CMake's check of the linker passes and
# zig's linker refuses, leaving the build's pointer size unknown.
get_filename_component(zig_home ${SEGMERGE_ZIG} DIRECTORY)
set(wrappers ${zig_home}/segmerge-wrappers/${zig_target})
foreach(tool c++ cc ar ranlib)
  if(tool MATCHES "^c")
    set(command "for a; do shift; [ \"$a\" = -Wl,-v ] || set -- \"$@\" \"$a\"; done
exec \"${SEGMERGE_ZIG}\" ${tool} -target ${zig_target} \"$@\"")
  else()
    set(command "exec \"${SEGMERGE_ZIG}\" ${tool} \"$@\"")
  endif()
  # Written only when it changes: CMake reads this file again for each of
  # its checks.
  set(script "#!/bin/sh\n${command}\n")
  set(written "")
  if(EXISTS ${wrappers}/${tool})
    file(READ ${wrappers}/${tool} written)
  endif()
  if(NOT written STREQUAL script)
    file(WRITE ${wrappers}/${tool} "${script}")
  endif()
  file(CHMOD ${wrappers}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER ${wrappers}/cc)
set(CMAKE_CXX_COMPILER ${wrappers}/c++)
set(CMAKE_AR ${wrappers}/ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${wrappers}/ranlib CACHE FILEPATH "" FORCE)
find_program(CMAKE_INSTALL_NAME_TOOL NAMES install_name_tool llvm-install-name-tool-14
                                           llvm-install-name-tool REQUIRED)

# One processor a build, named in the target: no -arch flags, and no SDK to
# look for.
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
# zig builds libc++ once for every optimisation level that it is asked to
# compile at: with -O2 from the start, CMake's checks ask for the same one as
# the build, and it is built once.
set(CMAKE_C_FLAGS_INIT -O2)
set(CMAKE_CXX_FLAGS_INIT -O2)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
