# Runs one kelvo_objects script (with TOOL_ARGS before it, when given) and compares its output with the expected
# file: standard output (shape words masked with MASK_SHAPE_WORDS), then exit 3 when that ends in a fatal stop, or a
# last line "error: ..." that standard error must hold, with exit 2.
# EMULATOR: what runs the tool in a cross build (wine).
execute_process(COMMAND ${EMULATOR} ${TOOL} ${TOOL_ARGS} ${SCRIPT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(DEFINED EMULATOR)
  # A Windows program's text streams end their lines with CR LF.
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
endif()
file(READ ${EXPECTED} expected)
# Under stress collections handles move: shape words are compared by shape.
if(MASK_SHAPE_WORDS)
  string(REGEX REPLACE "word=0x[0-9a-f]+" "word=*" out "${out}")
  string(REGEX REPLACE "word=0x[0-9a-f]+" "word=*" expected "${expected}")
endif()
set(want_rc 0)
set(want_err "")
if(expected MATCHES "(^|\n)fatal: [^\n]*\n$")
  set(want_rc 3)
elseif(expected MATCHES "(^|\n)(error: [^\n]*\n)$")
  set(want_rc 2)
  set(want_err "${CMAKE_MATCH_2}")
  string(LENGTH "${expected}" total)
  string(LENGTH "${want_err}" tail)
  math(EXPR keep "${total} - ${tail}")
  string(SUBSTRING "${expected}" 0 ${keep} expected)
endif()
if(NOT out STREQUAL expected OR NOT rc EQUAL want_rc OR (want_rc EQUAL 2 AND NOT err STREQUAL want_err))
  message(FATAL_ERROR "kelvo_objects ${SCRIPT}: exit ${rc} (expected ${want_rc})\n--- stdout\n${out}--- stderr\n${err}--- expected\n${expected}${want_err}")
endif()
