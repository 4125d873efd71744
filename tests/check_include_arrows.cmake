# Fails when a source includes a header of a layer above its own. The
# layers, lowest first: include/ (the public C headers), src/ (the module),
# host/ (the host kit), formats/ (the output formats), fftconv/ (the
# application), python/ (the Python package). The module reaches only
# include/; host/ reaches include/; formats/ reaches host/; fftconv/ reaches
# formats/ and host/; python/ reaches them all.
#
#   cmake -DSOURCE_DIR=<project root> -P check_include_arrows.cmake
set(forbidden_src "host/|formats/|fftconv/|python/")
set(forbidden_host "formats/|fftconv/|python/")
set(forbidden_formats "fftconv/|python/")
set(forbidden_fftconv "python/")
set(found "")
foreach(layer IN ITEMS src host formats fftconv)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "include[ \t]*[\"<](${forbidden_${layer}})")
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        list(APPEND found "${name}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " listing)
  message(FATAL_ERROR "includes that point to a higher layer:\n  ${listing}")
endif()
