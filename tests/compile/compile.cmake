# Compiles SOURCE with TEXT defined; with ERROR empty it must compile, else fail with an error
# that names ERROR and gives the number VALUE.
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE} -DTEXT=${TEXT} ${SOURCE}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(ERROR STREQUAL "")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "text ${TEXT} does not compile:\n${output}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "text ${TEXT} compiles, and should not")
elseif(NOT output MATCHES "${ERROR}" OR NOT output MATCHES "(subscript value [^0-9]*|element )${VALUE}[^0-9]")
  message(FATAL_ERROR "text ${TEXT}'s error does not name ${ERROR} ${VALUE}:\n${output}")
endif()
