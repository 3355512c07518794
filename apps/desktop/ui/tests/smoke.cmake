# Runs the program and checks its one output line and its exit status.
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit status ${rc}")
endif()
if(NOT out STREQUAL "velk-desktop 0.4.2\n")
  message(FATAL_ERROR "unexpected output: '${out}'")
endif()
