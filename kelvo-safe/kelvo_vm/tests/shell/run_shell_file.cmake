# Runs kelvo_shell on SCRIPT (with the arguments of SCRIPT's `.args` file
# beside it, when there is one, and the options of EXTRA) and compares "status N", the standard output
# and the standard error with the `.expected` file beside it.
get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME_WE)
set(args "")
if(EXISTS ${dir}/${name}.args)
  file(READ ${dir}/${name}.args args)
  string(STRIP "${args}" args)
  separate_arguments(args UNIX_COMMAND "${args}")
endif()
# EXTRA: arguments a whole run gets (modules/: --module; the generic runs
# of array_methods/: --array-generic).
if(DEFINED EXTRA)
  list(APPEND args ${EXTRA})
endif()
# EMULATOR: what runs the tool in a cross build (wine); a Windows program's
# text streams end their lines with CR LF, read here as LF.
execute_process(COMMAND ${EMULATOR} ${TOOL} ${args} ${SCRIPT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(DEFINED EMULATOR)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
endif()
set(actual "status ${rc}\n--- stdout\n${out}--- stderr\n${err}")
file(READ ${dir}/${name}.expected expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "kelvo_shell ${name}.js: expected\n${expected}\ngot\n${actual}")
endif()
