# Fails when a source of fftconv or the layers below it (events/, host/,
# formats/ with its folders, convert/, fftconv/), other than messages.cpp,
# names standard error (stderr, std::cerr, std::clog, perror,
# STDERR_FILENO other than to ask isatty): every line fftconv writes there
# must go through the one place that keeps each name on one line.
#
#   cmake "-DSOURCE_DIRS=<events/>;<host/>;<formats/>;<convert/>;<fftconv/>" -P check_stderr_writes.cmake
set(sources "")
foreach(dir IN LISTS SOURCE_DIRS)
  file(GLOB_RECURSE found_here "${dir}/*.cpp" "${dir}/*.h")
  list(APPEND sources ${found_here})
endforeach()
set(found "")
foreach(source IN LISTS sources)
  get_filename_component(name "${source}" NAME)
  if(name STREQUAL "messages.cpp")
    continue()
  endif()
  file(READ "${source}" content)
  # Semicolons and brackets would split or join the list of lines.
  string(REGEX REPLACE "[][;]" "," content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "//.*$" "" code "${line}")
    string(REPLACE "isatty(STDERR_FILENO)" "" code "${code}")
    if(code MATCHES "(^|[^A-Za-z0-9_])(stderr|std::cerr|std::clog|perror|STDERR_FILENO)([^A-Za-z0-9_]|$)")
      string(STRIP "${line}" line)
      list(APPEND found "${name}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " listing)
  message(FATAL_ERROR "writes to standard error that bypass messages.h:\n  ${listing}")
endif()
