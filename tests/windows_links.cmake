# The Windows build against links, run under Wine. Wine cannot make a link
# itself, so this script makes them on the host side, where Wine shows a link
# to a directory as a directory with a reparse point, like a Windows symbolic
# link or junction; then it runs segmerge.exe on them.
#
#   cmake -DEMULATOR=wine -DEXE=segmerge.exe -DWORK=dir -P windows_links.cmake
set(dir ${WORK}/windows-links)
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir}/run1/sub_1000_SEGs.txt ${dir}/elsewhere)
file(WRITE ${dir}/run1/a_1000_SEGs.txt "TP53\t1\n")
file(WRITE ${dir}/elsewhere/inner_1000_SEGs.txt "TP53\t9\n")

function(expect what status output)
  execute_process(COMMAND ${EMULATOR} ${EXE} run1 WORKING_DIRECTORY ${dir}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL status OR NOT out STREQUAL output)
    message(FATAL_ERROR "${what}: status ${rc}, output [${out}]; want ${status}, [${output}]")
  endif()
endfunction()

# A plain subdirectory named like a SEG file is skipped.
expect("plain subdirectory" 0 "gene\tclusterDist\tclusters\nTP53\t1\ta:1\n")

# A link to a file reads as the file.
file(CREATE_LINK a_1000_SEGs.txt ${dir}/run1/b_1000_SEGs.txt SYMBOLIC)
expect("link to a file" 0 "gene\tclusterDist\tclusters\nTP53\t2\ta:1|b:1\n")

# A link to a directory is no directory: it is listed, then cannot be opened.
file(CREATE_LINK ../elsewhere ${dir}/run1/c_1000_SEGs.txt SYMBOLIC)
expect("link to a directory" 1 "Cannot open ./run1\\c_1000_SEGs.txt!\n")

file(REMOVE_RECURSE ${dir})
