# Fails unless the module's dynamic symbol table defines exactly the entry
# points that the public header declares: no more (nothing internal leaks
# out) and no fewer.
#
#   cmake -DNM=<nm> -DMODULE=<libfftfilter.so> -DHEADER=<fftfilter.h> -P check_exports.cmake

# The header's prototypes: "<type> Vw...(" or "<type> SO...(" at the start of
# a line; the SO...Func typedefs begin with "typedef" and do not match.
file(STRINGS "${HEADER}" prototypes REGEX "^[A-Za-z_][A-Za-z0-9_]*\\*? +(Vw|SO)[A-Za-z0-9_]*\\(")
set(declared "")
foreach(line IN LISTS prototypes)
  string(REGEX MATCH "(Vw|SO)[A-Za-z0-9_]*\\(" name "${line}")
  string(REGEX REPLACE "\\($" "" name "${name}")
  list(APPEND declared "${name}")
endforeach()
list(REMOVE_DUPLICATES declared)
list(SORT declared)
list(LENGTH declared declaredCount)
if(NOT declaredCount EQUAL 21)
  message(FATAL_ERROR "expected 21 entry points in ${HEADER}, found ${declaredCount}: ${declared}")
endif()

execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>", possibly "<name>@<version>"
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

if(NOT exported STREQUAL declared)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${declared})
  set(missing ${declared})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "export list differs from the header\n  exported but not declared: ${extra}\n  declared but not exported: ${missing}")
endif()
message(STATUS "${declaredCount} exports, as declared")
