# What the README, the pages under docs/ and the man page say the program
# does, checked against the built program: its usage line, its failure
# messages, an absolute directory argument, and a pipe whose reader goes
# away. The usage line and the failure lines are the README's own; a claim
# that may live on any page is looked for in all of them.
#   cmake -DSOURCE=dir -DSEGMERGE=binary [-DEMULATOR=words] [-DWINDOWS=ON] -DWORK=dir
#         -P docs_agree.cmake
file(READ ${SOURCE}/README.md readme)
file(READ ${SOURCE}/docs/segmerge.1 man)
file(GLOB pages ${SOURCE}/docs/*.md)
set(docs "${readme}")
foreach(page IN LISTS pages)
  file(READ ${page} text)
  string(APPEND docs "${text}")
endforeach()
set(run ${EMULATOR} ${SEGMERGE})

function(require doc text)
  string(FIND "${${doc}}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the ${doc} does not say: ${text}")
  endif()
endfunction()

# Without an argument the program prints its usage line.
execute_process(COMMAND ${run} INPUT_FILE ${CMAKE_COMMAND} OUTPUT_VARIABLE printed
                RESULT_VARIABLE status ERROR_QUIET)
if(NOT printed MATCHES "^usage: ([^\n]*)\n$" OR NOT status EQUAL 2)
  message(FATAL_ERROR "without an argument segmerge gave status ${status} and: ${printed}")
endif()
set(usage "${CMAKE_MATCH_1}")  # segmerge DIRECTORY
string(REPLACE " " ";" words "${usage}")
list(GET words 0 program)
list(GET words 1 operand)
require(readme "\n${usage}\n")  # the Usage block
require(man ".SH SYNOPSIS\n.B ${program}\n.I ${operand}\n")

foreach(text "usage: ${usage}" "Error happened in the file listing step!" "Cannot open PATH!"
        "Cannot read PATH!" "segmerge: cannot write standard output" "segmerge: out of memory")
  require(readme "${text}")
  require(man "${text}")
endforeach()

# A folder named by its absolute path is read below the working directory,
# and so gives the listing failure, as both documents warn.
file(MAKE_DIRECTORY ${WORK}/docs-run)
execute_process(COMMAND ${run} ${WORK}/docs-run WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE printed
                ERROR_QUIET)
if(NOT printed STREQUAL "Error happened in the file listing step!\n")
  message(FATAL_ERROR "an absolute folder gave: ${printed}")
endif()
require(readme "`segmerge /tmp/run1` and `segmerge ~/run1` fail with the listing failure")
require(man "reads\n.B tmp/run1\nbelow the working directory and fails with the listing failure")

# A reader that stops early. On a Unix host SIGPIPE ends the run with the
# status that the README gives, and no notice; on Windows the write fails like
# any other, with the notice and status 1.
find_program(BASH bash REQUIRED)
string(REPEAT "ACTB\tc\n" 100000 lines)  # one row far longer than a pipe holds
file(WRITE ${WORK}/docs-run/s_1000_SEGs.txt "${lines}")
execute_process(
  COMMAND ${BASH} -c [["$@" docs-run | head -c 100 >/dev/null; echo "${PIPESTATUS[0]}"]] _ ${run}
  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE status ERROR_VARIABLE notice)
string(STRIP "${status}" status)
if(WINDOWS)
  if(NOT status EQUAL 1 OR NOT notice MATCHES "^segmerge: cannot write standard output\n")
    message(FATAL_ERROR "on Windows a closed pipe gave status ${status} and: ${notice}")
  endif()
  require(docs "on Windows, does such a write fail like any other, with the notice and\nstatus 1")
else()
  if(NOT readme MATCHES "the shell shows status ([0-9]+)" OR NOT status STREQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "a closed pipe gave status ${status}; the README says ${CMAKE_MATCH_1}")
  endif()
  require(docs "the shell shows status ${status} (128 + 13)")
  require(man "the shell shows status ${status}")
  if(NOT notice STREQUAL "")
    message(FATAL_ERROR "a closed pipe gave a notice: ${notice}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK}/docs-run)
