# PAGE, the manual page of REFERENCE (markdown): lowdown for the man macros, preconv for groff's
# escapes of its UTF-8, a first line that asks man for tbl, and the NAME section that apropos
# and whatis read, after the title line.
execute_process(
  COMMAND ${LOWDOWN} -s -tman --parse-no-super -M title=sixteen-programming -M section=7
    "-M source=sixteen ${VERSION}" ${REFERENCE}
  COMMAND ${PRECONV} -e UTF-8
  OUTPUT_VARIABLE page RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the manual page of ${REFERENCE} could not be made: ${errors}")
endif()
set(name "sixteen-programming \\\\- writing programs for the sixteen screen and console services")
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.SH NAME\n${name}\n" page "${page}")
file(WRITE ${PAGE} "'\\\" t\n${page}")
