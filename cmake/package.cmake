# What an installation adds beside the targets' own rules: the CMake package (sixteenConfig.cmake
# with the exported targets), the pkg-config file, and the Debian package CPack makes of it all.
include(CMakePackageConfigHelpers)
set(sixteen_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/sixteen)
install(EXPORT sixteen_targets NAMESPACE sixteen:: FILE sixteenTargets.cmake
  DESTINATION ${sixteen_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/sixteenConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/sixteenConfig.cmake INSTALL_DESTINATION ${sixteen_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sixteenConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sixteenConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/sixteenConfigVersion.cmake DESTINATION ${sixteen_cmake_dir})
# The same package in the build tree, beside the configuration files: a program of one's own
# builds against the tree itself with -DCMAKE_PREFIX_PATH=build/release.
export(EXPORT sixteen_targets NAMESPACE sixteen:: FILE ${CMAKE_CURRENT_BINARY_DIR}/sixteenTargets.cmake)

# The prefix is found from the file's own place, so an unpacked tree works where it lies.
file(RELATIVE_PATH SIXTEEN_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" SIXTEEN_PC_UP "${SIXTEEN_PC_UP}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/sixteen.pc.in ${CMAKE_CURRENT_BINARY_DIR}/sixteen.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sixteen.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The copyright and changelog every Debian package carries in its documentation folder.
set(sixteen_doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${sixteen_doc}/copyright @ONLY)
file(READ ${PROJECT_SOURCE_DIR}/services/graphics/FONT-LICENSE font_licence)
file(APPEND ${sixteen_doc}/copyright "${font_licence}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${sixteen_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${sixteen_doc}/changelog.gz
  COMMAND ${GZIP} -9nc changelog > changelog.gz
  WORKING_DIRECTORY ${sixteen_doc} DEPENDS ${sixteen_doc}/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${sixteen_doc}/changelog.gz)
install(FILES ${sixteen_doc}/copyright ${sixteen_doc}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What lintian is told of the libraries linked into the commands.
if(SIXTEEN_STATIC_START)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME sixteen)
endif()

# The Debian package (scripts/package): what the commands need at run time comes from
# dpkg-shlibdeps; a program of one's own builds against the -dev packages named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sixteen)
set(CPACK_PACKAGE_VENDOR "The sixteen developers")
set(CPACK_PACKAGE_CONTACT "The sixteen developers <sixteen@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "${SIXTEEN_PROGRAM_COUNT} small programs of a 16-colour screen, keyboard and speaker")
# The counts from programs/programs.list. CPack indents each line by one blank and writes an
# empty line as Debian's " .".
math(EXPR drawing "${SIXTEEN_PROGRAM_COUNT} - ${SIXTEEN_DIALOGUE_COUNT}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The sixteen command runs ${SIXTEEN_PROGRAM_COUNT} small interactive programs, ${drawing} that draw
pictures and animations and ${SIXTEEN_DIALOGUE_COUNT} that hold a dialogue on the text console,
in a window, drawn in the terminal, or headless. The headless command runs
them in memory on a virtual clock and records their service calls, screens
and text.

The package also holds the screen and console services' headers and static
libraries, with a CMake package and a pkg-config file, for writing a program
of one's own.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY sixteen)
set(CPACK_PACKAGING_INSTALL_PREFIX ${SIXTEEN_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libchafa is loaded when a picture is first tried (platform/terminal/chafa_library.hpp), so
# dpkg-shlibdeps finds it in no command: the dependency its package's shlibs file gives is named.
find_program(SIXTEEN_DPKG_QUERY dpkg-query)
if(SIXTEEN_DPKG_QUERY)
  file(REAL_PATH ${SIXTEEN_CHAFA_LIBRARY} chafa_file)
  execute_process(COMMAND ${SIXTEEN_DPKG_QUERY} -S ${chafa_file} OUTPUT_VARIABLE chafa_owner
    RESULT_VARIABLE failed ERROR_QUIET)
  string(REGEX REPLACE "[:,].*" "" chafa_owner "${chafa_owner}")
  execute_process(COMMAND ${SIXTEEN_DPKG_QUERY} --control-path ${chafa_owner} shlibs
    OUTPUT_VARIABLE chafa_shlibs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX REPLACE "^(.+)\\.so\\.(.+)$" "\\1 \\2 " chafa_key ${SIXTEEN_CHAFA_FILE})
  if(NOT failed AND EXISTS "${chafa_shlibs}")
    file(STRINGS ${chafa_shlibs} chafa_depends REGEX "^${chafa_key}")
    string(REPLACE "${chafa_key}" "" chafa_depends "${chafa_depends}")
  endif()
  if(NOT chafa_depends)
    message(FATAL_ERROR "no package's shlibs file names ${SIXTEEN_CHAFA_FILE}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${chafa_depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zlib1g-dev, libpng-dev, libgif-dev, pkg-config")
set(CPACK_STRIP_FILES ON)
include(CPack)
