# The checks of an installed tree, one STEP per test:
#
#   prefix        installs the build into a staging prefix and moves it to
#                 PREFIX, so that everything after runs from a place the
#                 install never saw; checks what is there and the RUNPATHs
#   find_package  configures, builds and runs tiny_host/ with
#                 find_package(fftfilter) from PREFIX only
#   pkg_config    compiles tiny_host/tiny_host.c with the flags of
#                 `pkg-config --cflags --libs fftfilter` from PREFIX only,
#                 and runs it
#   fftconv       runs the installed fftconv on the sample document: it
#                 must find the installed module by itself, and libzip,
#                 which it loads only for docx and odt, giving the bytes
#                 the build tree's fftconv gives
#
#   cmake -DSTEP=<step> -DBUILD_DIR=<build> -DWORK=<scratch dir> -DPREFIX=<prefix>
#         -DBINDIR=.. -DLIBDIR=.. -DINCLUDEDIR=.. -DMANDIR=.. -DBIN_TO_LIB=..
#         -DVERSION=.. -DSOURCE_DIR=<project root> -DC_COMPILER=.. -DGENERATOR=..
#         -DOBJDUMP=.. -DPKG_CONFIG=.. -P check_install.cmake

# Runs a command; fails, showing its output, unless it exits 0. The
# standard output is left in `output`.
function(run)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "${shown}\nexited with ${status}\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# The RUNPATH of an ELF file, or nothing.
function(runpath_of file out)
  run("${OBJDUMP}" -p "${file}")
  set(found "")
  if(output MATCHES "\n *RUNPATH +([^\n]*)\n")
    set(found "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# tiny_host prints "module <path>", "fftut <path>" and "ok": the module
# must be the one it was given, and libfftut must come from PREFIX.
function(check_tiny_host_output text module)
  string(REPLACE "\n" ";" lines "${text}")
  set(fftut "")
  if(lines MATCHES "^module ([^;]*);fftut ([^;]*);ok;$")
    set(loaded "${CMAKE_MATCH_1}")
    file(REAL_PATH "${CMAKE_MATCH_2}" fftut)
  endif()
  file(REAL_PATH "${PREFIX}" prefix)
  string(FIND "${fftut}" "${prefix}/" at)
  if(NOT loaded STREQUAL module OR NOT at EQUAL 0)
    message(FATAL_ERROR "tiny_host did not use ${module} and a libfftut in ${PREFIX}:\n${text}")
  endif()
endfunction()

set(lib "${PREFIX}/${LIBDIR}")

if(STEP STREQUAL "prefix")
  set(staging "${WORK}/staging")
  file(REMOVE_RECURSE "${staging}" "${PREFIX}")
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${staging}")
  file(RENAME "${staging}" "${PREFIX}")
  foreach(file
      "${BINDIR}/fftconv"
      "${LIBDIR}/libfftfilter.so"
      "${LIBDIR}/libfftut.so"
      "${INCLUDEDIR}/fftfilter.h"
      "${INCLUDEDIR}/fftut.h"
      "${MANDIR}/man1/fftconv.1"
      "share/bash-completion/completions/fftconv"
      "${LIBDIR}/cmake/fftfilter/fftfilterConfig.cmake"
      "${LIBDIR}/cmake/fftfilter/fftfilterConfigVersion.cmake"
      "${LIBDIR}/pkgconfig/fftfilter.pc")
    if(NOT EXISTS "${PREFIX}/${file}")
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
  # The module finds libfftut.so beside it; fftconv finds both from bin.
  runpath_of("${lib}/libfftfilter.so" module)
  if(NOT module STREQUAL "$ORIGIN")
    message(FATAL_ERROR "installed module's RUNPATH is '${module}', not '$ORIGIN'")
  endif()
  runpath_of("${PREFIX}/${BINDIR}/fftconv" fftconv)
  if(NOT fftconv STREQUAL "$ORIGIN/${BIN_TO_LIB}")
    message(FATAL_ERROR "installed fftconv's RUNPATH is '${fftconv}', not '$ORIGIN/${BIN_TO_LIB}'")
  endif()

elseif(STEP STREQUAL "find_package")
  set(build "${WORK}/find_package")
  file(REMOVE_RECURSE "${build}")
  run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/install/tiny_host" -B "${build}"
      -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
      "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DFFTFILTER_WANTED_VERSION=${VERSION}"
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
  run("${CMAKE_COMMAND}" --build "${build}")
  run("${build}/tiny_host")
  check_tiny_host_output("${output}" "${lib}/libfftfilter.so")

elseif(STEP STREQUAL "pkg_config")
  if(NOT PKG_CONFIG)
    message(FATAL_ERROR "pkg-config not found (install pkgconf)")
  endif()
  set(ENV{PKG_CONFIG_PATH} "${lib}/pkgconfig")
  set(ENV{PKG_CONFIG_LIBDIR} "${lib}/pkgconfig")
  run("${PKG_CONFIG}" --cflags --libs fftfilter)
  separate_arguments(flags UNIX_COMMAND "${output}")
  run("${PKG_CONFIG}" --variable=module fftfilter)
  string(STRIP "${output}" module)
  run("${PKG_CONFIG}" --variable=libdir fftfilter)
  string(STRIP "${output}" libdir)
  file(REAL_PATH "${module}" module)
  file(REAL_PATH "${lib}/libfftfilter.so" installed)
  if(NOT module STREQUAL installed)
    message(FATAL_ERROR "pkg-config's module is ${module}, not ${installed}")
  endif()
  set(program "${WORK}/pkg_config_host")
  file(MAKE_DIRECTORY "${WORK}")
  run("${C_COMPILER}" -std=c11 -Wall -Wextra -Wpedantic -Werror
      "-DFFTFILTER_MODULE_PATH=\"${module}\"" "${SOURCE_DIR}/tests/install/tiny_host/tiny_host.c"
      ${flags} -ldl "-Wl,-rpath,${libdir}" -o "${program}")
  run("${program}")
  check_tiny_host_output("${output}" "${module}")

elseif(STEP STREQUAL "fftconv")
  run("${PREFIX}/${BINDIR}/fftconv" -t events "${SOURCE_DIR}/samples/sample.fft")
  file(READ "${SOURCE_DIR}/tests/corpus/sample.lines.events" expected)
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "installed fftconv's events differ from tests/corpus/sample.lines.events:\n${output}")
  endif()
  foreach(format docx odt)
    run("${PREFIX}/${BINDIR}/fftconv" -t ${format} -o "${WORK}/installed.${format}"
        "${SOURCE_DIR}/samples/sample.fft")
    run("${BUILD_DIR}/bin/fftconv" -t ${format} -o "${WORK}/built.${format}"
        "${SOURCE_DIR}/samples/sample.fft")
    file(SHA256 "${WORK}/installed.${format}" installed)
    file(SHA256 "${WORK}/built.${format}" built)
    if(NOT installed STREQUAL built)
      message(FATAL_ERROR "installed fftconv's ${format} differs from the build tree's")
    endif()
  endforeach()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
