# Runs widget_document_dump --bed on a command file and compares its output
# with the expected file. A Windows build's dump runs through the emulator
# (-DEMULATOR=wine) and may write CR LF line ends.
execute_process(COMMAND ${EMULATOR} ${DUMP} --bed INPUT_FILE ${DIR}/${NAME}.bed OUTPUT_VARIABLE output
                RESULT_VARIABLE result)
if(EMULATOR)
  string(REPLACE "\r\n" "\n" output "${output}")
endif()
file(READ ${DIR}/${NAME}.expected expected)
if(NOT result EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "the bed exited with ${result} and printed:\n${output}")
endif()
