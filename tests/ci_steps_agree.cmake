# CONTRIBUTING.md's table of continuous integration's steps, held to the one
# list of them, .ci/steps: the same steps, in the same order, each with the
# same words.
#   cmake -DSOURCE=dir -P ci_steps_agree.cmake
file(STRINGS ${SOURCE}/.ci/steps lines)
set(want "| step | what it checks |\n|---|---|\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([a-z0-9-]+) *\\|[^|]*\\|[^|]*\\| *(.*)$")
    message(FATAL_ERROR ".ci/steps has a line that is no step: ${line}")
  endif()
  string(APPEND want "| `${CMAKE_MATCH_1}` | ${CMAKE_MATCH_2} |\n")
endforeach()
file(READ ${SOURCE}/CONTRIBUTING.md contributing)
string(FIND "${contributing}" "${want}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "CONTRIBUTING.md's table of steps is not .ci/steps'; it should read:\n${want}")
endif()
