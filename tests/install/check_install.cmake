# The checks of an installed tree, one STEP per test:
#
#   prefix        installs the build into a staging prefix and moves it to
#                 PREFIX, so that everything after runs from a place the
#                 install never saw; checks what is there, libfftut's
#                 SONAME chain and the RUNPATHs
#   find_package  configures, builds and runs tiny_host/ with
#                 find_package(fftfilter) from PREFIX only
#   pkg_config    compiles tiny_host/tiny_host.c with the flags of
#                 `pkg-config --cflags --libs fftfilter` and the module
#                 folder of `pkg-config --variable=moduledir` from PREFIX
#                 only, and runs it
#   fftconv       runs the installed fftconv on the sample document: it
#                 must find the installed module by itself, and give
#                 the docx and odt bytes the build tree's fftconv gives
#   strip         installs with --strip into a prefix of its own: the
#                 module and libfftut lose their symbol tables, and that
#                 fftconv still loads the module and converts the sample
#
#   cmake -DSTEP=<step> -DBUILD_DIR=<build> -DWORK=<scratch dir> -DPREFIX=<prefix>
#         -DBINDIR=.. -DLIBDIR=.. -DINCLUDEDIR=.. -DMANDIR=.. -DBIN_TO_LIB=..
#         -DVERSION=.. -DSOURCE_DIR=<project root> -DC_COMPILER=.. -DGENERATOR=..
#         -DOBJDUMP=.. -DPKG_CONFIG=.. -DSOVERSION=.. -P check_install.cmake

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
      "${LIBDIR}/fftfilter/libfftfilter.so"
      "${LIBDIR}/libfftut.so.${VERSION}"
      "${INCLUDEDIR}/fftfilter/fftfilter.h"
      "${INCLUDEDIR}/fftfilter/fftut.h"
      "${MANDIR}/man1/fftconv.1"
      "share/bash-completion/completions/fftconv"
      "share/doc/fftfilter/README.md"
      "share/doc/fftfilter/events.md"
      "${LIBDIR}/cmake/fftfilter/fftfilterConfig.cmake"
      "${LIBDIR}/cmake/fftfilter/fftfilterConfigVersion.cmake"
      "${LIBDIR}/pkgconfig/fftfilter.pc")
    if(NOT EXISTS "${PREFIX}/${file}" OR IS_SYMLINK "${PREFIX}/${file}")
      message(FATAL_ERROR "not installed as a file: ${file}")
    endif()
  endforeach()
  # libfftut: the link name for linking, the SONAME for loading, each a
  # link one step along the chain; the module has no chain.
  foreach(pair "libfftut.so=libfftut.so.${SOVERSION}" "libfftut.so.${SOVERSION}=libfftut.so.${VERSION}")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 link)
    list(GET pair 1 target)
    set(pointed "")
    if(IS_SYMLINK "${lib}/${link}")
      file(READ_SYMLINK "${lib}/${link}" pointed)
    endif()
    if(NOT pointed STREQUAL target)
      message(FATAL_ERROR "${LIBDIR}/${link} is not a link to ${target}")
    endif()
  endforeach()
  run("${OBJDUMP}" -p "${lib}/libfftut.so.${VERSION}")
  if(NOT output MATCHES "\n *SONAME +libfftut\\.so\\.${SOVERSION}\n")
    message(FATAL_ERROR "installed libfftut's SONAME is not libfftut.so.${SOVERSION}:\n${output}")
  endif()
  if(EXISTS "${lib}/libfftfilter.so")
    message(FATAL_ERROR "the module is installed in ${LIBDIR} itself, not only in ${LIBDIR}/fftfilter")
  endif()
  # The module finds libfftut.so.0 one folder up; fftconv finds libfftut
  # from bin, and the module in the lib dir's fftfilter/.
  runpath_of("${lib}/fftfilter/libfftfilter.so" module)
  if(NOT module STREQUAL "$ORIGIN/..")
    message(FATAL_ERROR "installed module's RUNPATH is '${module}', not '$ORIGIN/..'")
  endif()
  runpath_of("${PREFIX}/${BINDIR}/fftconv" fftconv)
  if(NOT fftconv STREQUAL "$ORIGIN/${BIN_TO_LIB}")
    message(FATAL_ERROR "installed fftconv's RUNPATH is '${fftconv}', not '$ORIGIN/${BIN_TO_LIB}'")
  endif()
  # And nothing installed searches a folder given by an absolute path.
  file(GLOB_RECURSE shared LIST_DIRECTORIES false "${PREFIX}/*.so" "${PREFIX}/*.so.*")
  set(elf "${PREFIX}/${BINDIR}/fftconv")
  foreach(file ${shared})
    if(NOT IS_SYMLINK "${file}")
      list(APPEND elf "${file}")
    endif()
  endforeach()
  run("${CMAKE_COMMAND}" "-DOBJDUMP=${OBJDUMP}" "-DFILES=${elf}"
      -P "${SOURCE_DIR}/tests/install/check_runpath.cmake")

elseif(STEP STREQUAL "find_package")
  set(build "${WORK}/find_package")
  file(REMOVE_RECURSE "${build}")
  run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/install/tiny_host" -B "${build}"
      -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
      "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DFFTFILTER_WANTED_VERSION=${VERSION}"
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
  run("${CMAKE_COMMAND}" --build "${build}")
  run("${build}/tiny_host")
  check_tiny_host_output("${output}" "${lib}/fftfilter/libfftfilter.so")

elseif(STEP STREQUAL "pkg_config")
  if(NOT PKG_CONFIG)
    message(FATAL_ERROR "pkg-config not found (install pkgconf)")
  endif()
  set(ENV{PKG_CONFIG_PATH} "${lib}/pkgconfig")
  set(ENV{PKG_CONFIG_LIBDIR} "${lib}/pkgconfig")
  run("${PKG_CONFIG}" --cflags --libs fftfilter)
  separate_arguments(flags UNIX_COMMAND "${output}")
  run("${PKG_CONFIG}" --variable=moduledir fftfilter)
  string(STRIP "${output}" moduledir)
  run("${PKG_CONFIG}" --variable=module fftfilter)
  string(STRIP "${output}" module)
  run("${PKG_CONFIG}" --variable=libdir fftfilter)
  string(STRIP "${output}" libdir)
  file(REAL_PATH "${lib}/fftfilter/libfftfilter.so" installed)
  file(REAL_PATH "${module}" module)
  file(REAL_PATH "${moduledir}/libfftfilter.so" inModuledir)
  if(NOT module STREQUAL installed OR NOT inModuledir STREQUAL installed)
    message(FATAL_ERROR "pkg-config's module is ${module} and its moduledir ${moduledir}, not ${installed} and its folder")
  endif()
  set(program "${WORK}/pkg_config_host")
  file(MAKE_DIRECTORY "${WORK}")
  run("${C_COMPILER}" -std=c11 -Wall -Wextra -Wpedantic -Werror
      "-DFFTFILTER_MODULE_DIR=\"${moduledir}\"" "${SOURCE_DIR}/tests/install/tiny_host/tiny_host.c"
      ${flags} -ldl "-Wl,-rpath,${libdir}" -o "${program}")
  run("${program}")
  check_tiny_host_output("${output}" "${moduledir}/libfftfilter.so")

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

elseif(STEP STREQUAL "strip")
  set(stripped "${WORK}/stripped")
  file(REMOVE_RECURSE "${stripped}")
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${stripped}" --strip)
  foreach(file "${LIBDIR}/fftfilter/libfftfilter.so" "${LIBDIR}/libfftut.so.${VERSION}")
    run("${OBJDUMP}" -t "${stripped}/${file}")
    if(NOT output MATCHES "SYMBOL TABLE:\nno symbols")
      message(FATAL_ERROR "--strip left the symbol table in ${file}")
    endif()
  endforeach()
  run("${stripped}/${BINDIR}/fftconv" -t events "${SOURCE_DIR}/samples/sample.fft")
  file(READ "${SOURCE_DIR}/tests/corpus/sample.lines.events" expected)
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "stripped fftconv's events differ from tests/corpus/sample.lines.events:\n${output}")
  endif()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
