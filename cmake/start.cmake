# How the commands are linked, for their start-up. A dynamically linked run spends most of its
# first millisecond in the loader, on libstdc++'s relocations above all; linked statically,
# `headless face` starts in about the time a one-line static program takes. So, with
# SIXTEEN_STATIC_START:
# - headless is linked -static-pie: it needs nothing that must be shared. Not plain -static: the
#   programs end by throwing, and a static non-PIE unwinder sorts every unwind entry at the
#   first throw, which costs more than the loader saved;
# - sixteen and the programs' executables are linked with libstdc++, libgcc and the permissively
#   licensed libpng, giflib and zlib linked in, the C library shared. SDL2 and Xlib are linked in
#   no tree's commands: the window and the audio device are libsixteen-window.so, loaded at their first try
#   (platform/window/module.hpp), so that a run without them maps none of SDL2's fifty-odd
#   libraries. libchafa and GLib stay shared: they are LGPL. Not -static-pie like headless: a
#   static C library loads the window's library with a C library of its own beside it (two
#   heaps, two sets of threads' state), and libchafa and GLib would have to be linked in.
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
  target_link_options(${headless} PRIVATE -static-pie -Wl,--gc-sections)
  foreach(command IN LISTS ARGN)
    target_link_options(${command} PRIVATE -static-libstdc++ -static-libgcc)
  endforeach()
endfunction()
