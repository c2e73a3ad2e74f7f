# Writes the site's service worker (site/sw.js.in) for this build: the list
# of the site's files and the build's name, the first 16 hex digits of the
# SHA-256 of every file's own SHA-256, so that any change to any file makes
# a new cache.
#
#   cmake -DSITE_DIR=<site> -DTEMPLATE=<sw.js.in> -DFILES=<a;b;...> -P make_worker.cmake
set(sums "")
set(AMBREL_SITE_FILES "'./'")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${SITE_DIR}/${file}")
    message(FATAL_ERROR "make_worker.cmake: ${SITE_DIR}/${file} is missing")
  endif()
  file(SHA256 "${SITE_DIR}/${file}" sum)
  string(APPEND sums "${file} ${sum}\n")
  string(APPEND AMBREL_SITE_FILES ", '${file}'")
endforeach()
string(SHA256 AMBREL_SITE_VERSION "${sums}")
string(SUBSTRING "${AMBREL_SITE_VERSION}" 0 16 AMBREL_SITE_VERSION)
configure_file("${TEMPLATE}" "${SITE_DIR}/sw.js" @ONLY)
