# How the commands are linked, for their start-up. A dynamically linked run spends most of its
# first millisecond in the loader, on libstdc++'s relocations above all, and the shared C
# library alone costs about half as much again as a static one-line program; linked statically,
# `headless face` starts in about the time a one-line static program takes. So, with
# SIXTEEN_STATIC_START, headless, sixteen and the programs' executables are linked -static-pie.
# Not plain -static: the programs end by throwing, and a static non-PIE unwinder sorts every
# unwind entry at the first throw, which costs more than the loader saved.
# What needs the shared C library is loaded at its first try, and a static C library cannot load
# it safely (it would bring a C library of its own beside the static one: two heaps, two sets of
# threads' state): the window and the audio device, libsixteen-window.so with SDL2 and Xlib
# (platform/window/module.hpp), and libchafa with GLib for the terminal's pictures
# (platform/terminal/chafa_library.hpp; LGPL, so never linked in). So each of sixteen and the
# programs has a twin, NAME-dynamic, linked as before: libstdc++, libgcc, libpng, giflib and
# zlib linked in, the C library shared. Where one of those may be wanted, the command runs its
# twin in its place before it reads or writes anything (machine::run has the one rule), and the
# package installs the twin beside the window's library.
# Sanitizers and valgrind need the shared C library (ASan refuses a static link, and valgrind
# can follow no allocation of a static one), so the option is off where they run: the sanitized
# trees here and the memcheck preset.
option(SIXTEEN_STATIC_START "Link the commands statically where they can be, for their start-up"
  ON)
if(SIXTEEN_SANITIZE OR SIXTEEN_FUZZ OR EMSCRIPTEN)
  set(SIXTEEN_STATIC_START OFF)
endif()

if(SIXTEEN_STATIC_START)
  # The archives, found under names of their own and handed to FindPNG, FindGIF and FindZLIB as
  # the variables they would set, so that a tree configured before without the option switches.
  # The window's library (platform/window/module.hpp) takes the shared ones: the archives are not
  # position independent. It is loaded only with a window or a tone, so they cost no start.
  set(SIXTEEN_MODULE_SHARED)
  foreach(found PNG_LIBRARY_RELEASE:png16 GIF_LIBRARY:gif ZLIB_LIBRARY_RELEASE:z)
    string(REPLACE ":" ";" found ${found})
    list(GET found 0 variable)
    list(GET found 1 name)
    find_library(SIXTEEN_ARCHIVE_${name} NAMES lib${name}.a REQUIRED)
    set(${variable} ${SIXTEEN_ARCHIVE_${name}})
    find_library(SIXTEEN_SHARED_${name} NAMES lib${name}.so REQUIRED)
    list(APPEND SIXTEEN_MODULE_SHARED ${SIXTEEN_SHARED_${name}})
  endforeach()
endif()

# sixteen_static_start(HEADLESS COMMAND...): links the executables as said above.
function(sixteen_static_start headless)
  if(NOT SIXTEEN_STATIC_START)
    return()
  endif()
  # --gc-sections drops the static C library's unused sections: fewer pages to map at start.
  set(static -static-pie -Wl,--gc-sections)
  target_link_options(${headless} PRIVATE ${static})
  foreach(command IN LISTS ARGN)
    set(twin ${command}-dynamic)  # the suffix platform/window/module.hpp looks for
    get_target_property(folder ${command} SOURCE_DIR)
    get_target_property(sources ${command} SOURCES)
    list(TRANSFORM sources PREPEND ${folder}/ REGEX "^[^/]")
    add_executable(${twin} ${sources})
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES)
      get_target_property(value ${command} ${property})
      if(value)
        set_target_properties(${twin} PROPERTIES ${property} "${value}")
      endif()
    endforeach()
    target_link_options(${twin} PRIVATE -static-libstdc++ -static-libgcc)
    target_link_options(${command} PRIVATE ${static})
    add_dependencies(${command} ${twin})  # a command built is one that can run its twin
  endforeach()
  # The front command's twin, where the window's library is installed.
  install(TARGETS sixteen-dynamic RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/sixteen)
endfunction()
