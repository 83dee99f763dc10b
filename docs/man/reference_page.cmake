# PAGE, the manual page of REFERENCE (markdown): lowdown for the man macros, preconv for groff's
# escapes of its UTF-8, and a first line that asks man for tbl.
execute_process(
  COMMAND ${LOWDOWN} -s -tman --parse-no-super -M title=sixteen-programming -M section=7
    "-M source=sixteen ${VERSION}" ${REFERENCE}
  COMMAND ${PRECONV} -e UTF-8
  OUTPUT_VARIABLE page RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the manual page of ${REFERENCE} could not be made: ${errors}")
endif()
file(WRITE ${PAGE} "'\\\" t\n${page}")
