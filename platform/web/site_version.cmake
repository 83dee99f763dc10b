# Writes the site's service worker: the list of the site's files and a version, the hash of
# their contents, so that each build that changes one of them is a new worker.
#   cmake -DSITE=DIR -DTEMPLATE=FILE -P site_version.cmake
file(GLOB_RECURSE names RELATIVE ${SITE} ${SITE}/*)
# The recordings are the gallery's, not the page's.
list(FILTER names EXCLUDE REGEX "(^service-worker\\.js|\\.gif)$")
list(SORT names)
set(hashes "")
set(SITE_FILES "\"./\"")
foreach(name IN LISTS names)
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND hashes "${hash} ${name}\n")
  string(APPEND SITE_FILES ", \"${name}\"")
endforeach()
string(SHA256 SITE_VERSION "${hashes}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
configure_file(${TEMPLATE} ${SITE}/service-worker.js @ONLY)
