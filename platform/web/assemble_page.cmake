# Writes the page of the site in as few files as its first frame needs: index.html with the
# style sheet in it, and sixteen.js, the one script: the programs' list, the C++'s numbers, the
# module's loader and the bridge and page.js, in the order they run. Beside them the module.
#   cmake -DSITE=DIR -DWEB=DIR -DBRIDGE=FILE -DMODULE=DIR -P assemble_page.cmake
# MODULE holds the linked sixteen.js and sixteen.wasm and the made programs.js and constants.js.

# Written only when changed, so that an unchanged site keeps its files' times.
function(write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

file(READ ${WEB}/index.html html)
file(READ ${WEB}/style.css css)
set(link "<link rel=\"stylesheet\" href=\"style.css\">")
string(FIND "${html}" "${link}" at)
if(at LESS 0)
  message(FATAL_ERROR "web/index.html: no ${link} to put the style sheet in place of")
endif()
string(REPLACE "${link}" "<style>\n${css}</style>" html "${html}")
write_if_changed(${SITE}/index.html "${html}")

set(script "//# allFunctionsCalledOnLoad\n")
foreach(part IN ITEMS ${MODULE}/programs.js ${MODULE}/constants.js ${MODULE}/sixteen.js)
  file(READ ${part} text)
  string(APPEND script "${text}\n")
endforeach()
# The bridge and the page in one function, strict as each of them is (the loader is not); the
# page is the bridge's only user. A program's page starts once the module has compiled (its
# compile begun by the page's head), so that the module's bytes, which the main thread hands to
# the compile, are not queued behind the page's set-up and first rendering: the module's run and
# its first frame then come in the set-up's own task.
file(READ ${BRIDGE} bridge)
file(READ ${WEB}/page.js page)
string(APPEND script "(function () {\nconst start = function () {\n${bridge}\n${page}\n};\n"
  "const compiled = window.sixteenCompiled;\n"
  "if (compiled && new URLSearchParams(location.search).has(\"program\")) compiled.then(start, start);\n"
  "else start();\n})();\n")
write_if_changed(${SITE}/sixteen.js "${script}")

file(COPY_FILE ${MODULE}/sixteen.wasm ${SITE}/sixteen.wasm ONLY_IF_DIFFERENT)
# What an earlier build wrote as files of their own.
file(REMOVE ${SITE}/programs.js ${SITE}/constants.js ${SITE}/bridge.js ${SITE}/page.js ${SITE}/style.css)
