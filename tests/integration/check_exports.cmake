# Fails unless a library's dynamic symbol table defines exactly the calls
# that its public header declares, no more (nothing internal leaks out) and
# no fewer, each under the library's version node and none left
# unversioned. The node's own definition is the one other symbol.
#
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<lib.so> -DHEADER=<header.h>
#         -DNAMES=<prefixes, as a regex: Vw|SO> -DNODE=<version node>
#         [-DCOUNT=<declared calls expected>] -P check_exports.cmake

# The header's prototypes: "<type> <prefix>...(" at the start of a line;
# the ...Func typedefs begin with "typedef" and do not match.
file(STRINGS "${HEADER}" prototypes REGEX "^[A-Za-z_][A-Za-z0-9_]*\\*? +(${NAMES})[A-Za-z0-9_]*\\(")
set(declared "")
foreach(line IN LISTS prototypes)
  string(REGEX MATCH "(${NAMES})[A-Za-z0-9_]*\\(" name "${line}")
  string(REGEX REPLACE "\\($" "" name "${name}")
  list(APPEND declared "${name}")
endforeach()
list(REMOVE_DUPLICATES declared)
list(SORT declared)
list(LENGTH declared declaredCount)
if(declaredCount EQUAL 0 OR (DEFINED COUNT AND NOT declaredCount EQUAL COUNT))
  message(FATAL_ERROR "expected ${COUNT} calls in ${HEADER}, found ${declaredCount}: ${declared}")
endif()

execute_process(COMMAND "${OBJDUMP}" -T "${LIBRARY}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
set(unversioned "")
foreach(line IN LISTS lines)
  # "<address> <flags> <section>\t<size> <version> <name>": a hidden
  # version is in parentheses, an undefined symbol's section is *UND*.
  if(line MATCHES "^[0-9a-fA-F]+ .* ([^ \t]+)\t[0-9a-fA-F]+ +(\\(?[^ ]+\\)?) +([^ ]+)$")
    set(section "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_3}")
    if(section STREQUAL "*UND*" OR (section STREQUAL "*ABS*" AND name STREQUAL NODE))
      continue()
    endif()
    list(APPEND exported "${name}")
    if(NOT version STREQUAL NODE)
      list(APPEND unversioned "${name} (${version})")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

if(NOT exported STREQUAL declared)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${declared})
  set(missing ${declared})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "export list of ${LIBRARY} differs from the header\n  exported but not declared: ${extra}\n  declared but not exported: ${missing}")
endif()
if(unversioned)
  message(FATAL_ERROR "exports of ${LIBRARY} not under ${NODE}: ${unversioned}")
endif()
message(STATUS "${declaredCount} exports, as declared, under ${NODE}")
