# The usage line that segmerge prints, the README and the man page must tell
# the same usage and the same failure messages.
#   cmake -DSOURCE=dir -P docs_agree.cmake
file(READ ${SOURCE}/src/run.h run_h)
file(READ ${SOURCE}/README.md readme)
file(READ ${SOURCE}/doc/segmerge.1 man)

string(REGEX MATCH "kUsageLine = \"usage: ([^\"\\\\]*)\\\\n\"" found "${run_h}")
if(NOT found)
  message(FATAL_ERROR "no usage line in src/run.h")
endif()
set(usage "${CMAKE_MATCH_1}")  # segmerge DIRECTORY
string(REPLACE " " ";" words "${usage}")
list(GET words 0 program)
list(GET words 1 operand)

foreach(text "usage: ${usage}" "Error happened in the file listing step!" "Cannot open PATH!"
        "Cannot read PATH!" "segmerge: cannot write standard output" "segmerge: out of memory")
  foreach(doc readme man)
    string(FIND "${${doc}}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the ${doc} does not say: ${text}")
    endif()
  endforeach()
endforeach()
string(FIND "${readme}" "\n${usage}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md's Usage block is not: ${usage}")
endif()
string(FIND "${man}" ".SH SYNOPSIS\n.B ${program}\n.I ${operand}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "segmerge.1's SYNOPSIS is not: ${usage}")
endif()
