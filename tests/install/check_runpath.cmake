# Fails unless every RUNPATH entry of each ELF file given is relative to
# the file itself ($ORIGIN...): an absolute entry (a build folder, often
# under /tmp) would let whoever can write there plant a library that the
# file then loads.
#   cmake -DOBJDUMP=.. -DFILES="a.so;b.so" -P check_runpath.cmake
set(bad "")
foreach(file ${FILES})
  execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${file} with ${OBJDUMP}")
  endif()
  foreach(kind RUNPATH RPATH)
    if(out MATCHES "\n *${kind} +([^\n]*)\n")
      string(REPLACE ":" ";" entries "${CMAKE_MATCH_1}")
      foreach(entry ${entries})
        if(NOT entry MATCHES "^\\$ORIGIN(/|$)")
          string(APPEND bad "${file}: ${kind} entry '${entry}'\n")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "search paths not relative to the file:\n${bad}")
endif()
