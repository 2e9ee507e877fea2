# kelvo_t262 over a fixture suite against its expected-failures list: a
# listed file that passes fails the run; a listed failure whose reason
# changed is printed and does not.
execute_process(COMMAND ${RUNNER} --shell ${SHELL} --jobs 1 --timeout 30 --expected ${FIXTURE}/expected.txt
                        --write-expected ${OUT} ${FIXTURE}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(want_lines
  "now passes: test/cases/passes.js"
  "reason changed: test/cases/fails.js: Uncaught TypeError: the reason of old -> Uncaught TypeError: the reason today"
  "1 passed, 2 failed, 0 skipped")
foreach(line IN LISTS want_lines)
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "kelvo_t262: missing \"${line}\" in\n${out}${err}")
  endif()
endforeach()
string(FIND "${out}" "same.js" quiet)
if(NOT rc EQUAL 1 OR NOT quiet EQUAL -1)
  message(FATAL_ERROR "kelvo_t262: status ${rc} (want 1), output\n${out}${err}")
endif()
file(READ ${OUT} written)
string(FIND "${written}" "test/cases/fails.js\tUncaught TypeError: the reason today" fresh)
if(fresh EQUAL -1)
  message(FATAL_ERROR "kelvo_t262: the written list keeps an old reason:\n${written}")
endif()
