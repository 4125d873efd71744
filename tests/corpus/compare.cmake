# Runs fftconv over one corpus document and fails, showing a unified diff,
# when its output differs from the expected file.
#
#   cmake -DFFTCONV=<fftconv> -DDOCUMENT=<NAME.fft> -DEXPECTED=<NAME[.stop].events>
#         -DACTUAL=<where to keep the output> [-DSTOP=ON] [-DFORCE=ON]
#         [-DLINE_ENDS=MODE] -P compare.cmake
#
# FORCE: the document is made of bytes no real document holds, which
# fftconv refuses unless forced. LINE_ENDS is passed as --line-ends;
# without it fftconv's default applies.
set(options -t events)
if(STOP)
  list(APPEND options --stop-at-breaks)
endif()
if(FORCE)
  list(APPEND options --force)
endif()
if(LINE_ENDS)
  list(APPEND options --line-ends ${LINE_ENDS})
endif()
list(JOIN options " " shown)
execute_process(COMMAND "${FFTCONV}" ${options} "${DOCUMENT}"
  OUTPUT_FILE "${ACTUAL}" ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fftconv ${shown} ${DOCUMENT} exited with ${status}: ${errors}")
endif()
if(NOT EXISTS "${EXPECTED}")
  message(FATAL_ERROR "no expected output ${EXPECTED}: run tests/corpus/regenerate.sh")
endif()
file(READ "${EXPECTED}" expected)
file(READ "${ACTUAL}" actual)
if(NOT actual STREQUAL expected)
  # The diff goes straight to the test's output, unwrapped.
  execute_process(COMMAND diff -u "${EXPECTED}" "${ACTUAL}")
  message(FATAL_ERROR "fftconv ${shown} ${DOCUMENT} differs from ${EXPECTED} (diff above). "
          "If the change is intended, run tests/corpus/regenerate.sh and review the diff.")
endif()
