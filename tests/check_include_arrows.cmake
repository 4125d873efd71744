# Fails when a source includes a header of a layer above its own, or of
# the other front end, or when a layer above the module includes one of the
# module's internals. The layers, lowest first: include/ (the public C
# headers); beside each other over it, fftut/ (the host utility library),
# src/ (the module), events/ (the text form of the module's calls) and
# host/ (the host kit); formats/ (the output formats, in its folders) over
# host/ and events/; convert/ (the conversion library); then its two front
# ends, fftconv/ (the application) and python/ (the Python package). The
# module, fftut/, events/ and host/ reach only include/; formats/ reaches
# events/ and host/; convert/ reaches formats/ and below; fftconv/ and
# python/ reach convert/ and below, and neither reaches the other. None of
# fftut/, events/, host/, formats/, convert/, fftconv/ and python/ reaches
# into src/: the module is theirs only through include/, named "src/..."
# or by a folder of src/ ("stream/...", which a target that builds the
# module's sources has on its include path).
#
# Inside formats/ the folders point down too: encoding/ (code pages, UTF-8)
# reaches none of the others; output/ reaches encoding/; layer/ reaches
# output/ and encoding/; the writers' folders reach those three and each
# other; only the registry, formats.h, reaches them all, and no folder of
# formats/ includes it.
#
#   cmake -DSOURCE_DIR=<project root> -P check_include_arrows.cmake
file(GLOB module_entries RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*")
set(module_internals "src/")
foreach(entry IN LISTS module_entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/src/${entry}")
    string(APPEND module_internals "|${entry}/")
  endif()
endforeach()
set(forbidden_fftut "events/|host/|formats/|convert/|fftconv/|python/|${module_internals}")
set(forbidden_src "fftut/|events/|host/|formats/|convert/|fftconv/|python/")
set(forbidden_events "fftut/|host/|formats/|convert/|fftconv/|python/|${module_internals}")
set(forbidden_host "events/|formats/|convert/|fftconv/|python/|${module_internals}")
set(forbidden_formats "convert/|fftconv/|python/|${module_internals}")
set(forbidden_convert "fftconv/|python/|${module_internals}")
set(forbidden_fftconv "python/|${module_internals}")
set(forbidden_python "fftconv/|${module_internals}")
set(fft_writer_folders "text|html|json|markdown|events|office")
set(forbidden_formats/encoding "formats/(output|layer|${fft_writer_folders})/|formats/formats.h")
set(forbidden_formats/output "formats/(layer|${fft_writer_folders})/|formats/formats.h")
set(forbidden_formats/layer "formats/(${fft_writer_folders})/|formats/formats.h")
foreach(folder IN ITEMS text html json markdown events office)
  set(forbidden_formats/${folder} "formats/formats.h")
endforeach()
set(found "")
foreach(layer IN ITEMS fftut src events host formats convert fftconv python formats/encoding
                      formats/output formats/layer formats/text formats/html formats/json
                      formats/markdown formats/events formats/office)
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
  message(FATAL_ERROR
    "includes that point to a higher layer, across the front ends or into the module:\n  ${listing}")
endif()
