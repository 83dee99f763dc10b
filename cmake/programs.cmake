# programs/programs.list read once for the whole build: SIXTEEN_PROGRAMS, the names in the
# suite's order, and for each NAME SIXTEEN_PROGRAM_FOLDER_NAME, SIXTEEN_PROGRAM_DESCRIPTION_NAME,
# SIXTEEN_PROGRAM_KEYS_NAME and SIXTEEN_PROGRAM_TO_END_NAME, as the list writes them; their count
# SIXTEEN_PROGRAM_COUNT, and SIXTEEN_DIALOGUE_COUNT of them in the folder text. The registry,
# the page, the manual pages and the package's texts are made from these.
set(sixteen_programs_list ${PROJECT_SOURCE_DIR}/programs/programs.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sixteen_programs_list})
file(STRINGS ${sixteen_programs_list} sixteen_program_lines REGEX "^[^#]")
set(SIXTEEN_PROGRAMS "")
set(SIXTEEN_DIALOGUE_COUNT 0)
foreach(line IN LISTS sixteen_program_lines)
  if(NOT line MATCHES "^([a-z]+) ([a-z]+) \\| ([^|]*[^| ]) \\| ([^|]*[^| ]) \\| ([^|]*[^| ])$")
    message(FATAL_ERROR
      "programs/programs.list: not NAME FOLDER | DESCRIPTION | KEYS | KEYS TO ITS END: ${line}")
  endif()
  list(APPEND SIXTEEN_PROGRAMS ${CMAKE_MATCH_1})
  set(SIXTEEN_PROGRAM_FOLDER_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  set(SIXTEEN_PROGRAM_DESCRIPTION_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
  set(SIXTEEN_PROGRAM_KEYS_${CMAKE_MATCH_1} "${CMAKE_MATCH_4}")
  set(SIXTEEN_PROGRAM_TO_END_${CMAKE_MATCH_1} "${CMAKE_MATCH_5}")
  if(CMAKE_MATCH_2 STREQUAL "text")
    math(EXPR SIXTEEN_DIALOGUE_COUNT "${SIXTEEN_DIALOGUE_COUNT} + 1")
  endif()
endforeach()
list(LENGTH SIXTEEN_PROGRAMS SIXTEEN_PROGRAM_COUNT)

# A text as a C or JavaScript string literal, quotes included.
function(sixteen_quoted out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
