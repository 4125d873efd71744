# The newest entry of debian/changelog packages the project's version:
# its upstream part, before the Debian revision, is project()'s version
# (FFTFILTER_VERSION_STRING of include/fftfilter.h).
#
#   cmake -DCHANGELOG=debian/changelog -DVERSION=<project version> -P check_changelog.cmake
file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^fftfilter \\(([^)]+)-[^-)]+\\) ")
  message(FATAL_ERROR "${CHANGELOG} does not start with an entry 'fftfilter (VERSION-REVISION)': ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} packages ${CMAKE_MATCH_1}, the project is ${VERSION}: "
                      "add a changelog entry (dch -v ${VERSION}-1)")
endif()
