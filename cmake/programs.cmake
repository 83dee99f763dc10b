# programs/programs.list read once for the whole build: SIXTEEN_PROGRAMS, the names in the
# suite's order, and for each NAME SIXTEEN_PROGRAM_FOLDER_NAME, SIXTEEN_PROGRAM_DESCRIPTION_NAME
# and SIXTEEN_PROGRAM_KEYS_NAME, as the list writes them. The registry, the page and the manual
# page are made from these.
set(sixteen_programs_list ${PROJECT_SOURCE_DIR}/programs/programs.list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sixteen_programs_list})
file(STRINGS ${sixteen_programs_list} sixteen_program_lines REGEX "^[^#]")
set(SIXTEEN_PROGRAMS "")
foreach(line IN LISTS sixteen_program_lines)
  if(NOT line MATCHES "^([a-z]+) ([a-z]+) \\| ([^|]*[^| ]) \\| ([^|]*[^| ])$")
    message(FATAL_ERROR "programs/programs.list: not NAME FOLDER | DESCRIPTION | KEYS: ${line}")
  endif()
  list(APPEND SIXTEEN_PROGRAMS ${CMAKE_MATCH_1})
  set(SIXTEEN_PROGRAM_FOLDER_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  set(SIXTEEN_PROGRAM_DESCRIPTION_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
  set(SIXTEEN_PROGRAM_KEYS_${CMAKE_MATCH_1} "${CMAKE_MATCH_4}")
endforeach()

# A text as a C or JavaScript string literal, quotes included.
function(sixteen_quoted out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
