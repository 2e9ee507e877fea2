# cmake -DTOOL=... -DSCRIPT=... -DEXPECTED=... -DACTUAL=... [-DEMULATOR=wine] -P run_tool_script.cmake
# Runs TOOL on SCRIPT and compares its output with EXPECTED; on a difference
# the output is left in ACTUAL. A script whose name ends in "-gen" is a CMake
# script that writes the real one (for inputs too large to keep in the
# repository) to OUTPUT, which is ACTUAL's name without its last extension.
# A Windows build's tool runs through the emulator and writes CR LF line ends.
get_filename_component(tool_name ${TOOL} NAME_WE)
if(SCRIPT MATCHES "-gen$")
  get_filename_component(work ${ACTUAL} DIRECTORY)
  get_filename_component(stem ${ACTUAL} NAME_WE)
  get_filename_component(kind ${SCRIPT} EXT)
  string(REGEX REPLACE "-gen$" "" kind "${kind}")
  set(OUTPUT ${work}/${stem}${kind})
  include(${SCRIPT})
  set(SCRIPT ${OUTPUT})
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} ${SCRIPT} OUTPUT_VARIABLE actual RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" actual "${actual}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${tool_name} exited with ${status} on ${SCRIPT}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  file(WRITE ${ACTUAL} "${actual}")
  message(FATAL_ERROR "output of ${SCRIPT} differs from ${EXPECTED}; the output is in ${ACTUAL}")
endif()
