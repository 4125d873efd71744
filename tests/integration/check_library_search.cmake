# fftconv and the module must never load a library from the folder they
# are run in. An empty entry in a RUNPATH (a leading, trailing or doubled
# ':') means the working folder to the loader, so a library planted in a
# folder of documents would run as soon as fftconv is started there.
#
# fftconv is run in a folder holding a file that is no library under the
# name of each library it needs, and must convert the sample to text and to docx; the RUNPATHs of fftconv and
# of the module are read and must have no empty entry.
#   -DFFTCONV=... -DMODULE=... -DREADELF=... -DSAMPLE=... -DWORK=...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

foreach(binary ${FFTCONV} ${MODULE})
  execute_process(COMMAND ${READELF} -d ${binary} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${binary} failed")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed "${dynamic}")
  foreach(entry ${needed})
    string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" name "${entry}")
    file(WRITE ${WORK}/${name} "not a library\n")
  endforeach()
  string(REGEX MATCH "\\((RUNPATH|RPATH)\\)[^[]*\\[([^]]*)\\]" found "${dynamic}")
  set(path "${CMAKE_MATCH_2}")
  if(path MATCHES "^:|::|:$" OR (found AND path STREQUAL ""))
    message(FATAL_ERROR "${binary}: RUNPATH '${path}' has an empty entry (the working folder)")
  endif()
endforeach()

execute_process(COMMAND ${FFTCONV} -t text ${SAMPLE}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR out STREQUAL "")
  message(FATAL_ERROR "fftconv run in ${WORK} failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${FFTCONV} -t docx -o ${WORK}/sample.docx ${SAMPLE}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/sample.docx)
  message(FATAL_ERROR "fftconv -t docx run in ${WORK} failed (${rc}): ${err}")
endif()
