# Fails when a host source other than messages.cpp names standard error
# (stderr, std::cerr, std::clog, perror, STDERR_FILENO other than to ask
# isatty): every line fftconv writes there must go through the one place
# that keeps each name on one line.
#
#   cmake -DHOST_DIR=<host/> -P check_stderr_writes.cmake
file(GLOB sources "${HOST_DIR}/*.cpp" "${HOST_DIR}/*.h")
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
