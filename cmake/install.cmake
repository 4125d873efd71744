# What `cmake --install` puts in place: libfftut.so (with its SONAME chain),
# the module in a folder of its own, the public headers, fftconv, its man
# page and completion, the documentation, and for host authors a CMake
# package (find_package(fftfilter)) and a pkg-config file (fftfilter.pc).
# Both find everything relative to their own location, so an installed tree
# may be moved as a whole.
#
#   bin/fftconv
#   LIBDIR/libfftut.so -> libfftut.so.0 -> libfftut.so.0.<minor>.<patch>
#   LIBDIR/fftfilter/libfftfilter.so          RUNPATH $ORIGIN/..
#   INCLUDEDIR/fftfilter/fftfilter.h, fftut.h
#   DOCDIR (share/doc/fftfilter)/README.md, docs/*.md and *.png
include(CMakePackageConfigHelpers)

set(FFT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/fftfilter)
set(FFT_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(FFT_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/fftfilter)
set(FFT_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/fftfilter)

install(TARGETS fftfilter_headers fftut EXPORT fftfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The module is a plugin, not a library for the loader's search: it goes
# into a folder of its own and finds libfftut.so.0 one folder up.
install(TARGETS fftfilter LIBRARY DESTINATION ${FFT_INSTALL_MODULEDIR})
install(TARGETS fftconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where the library directory is not ../lib (a multiarch lib/<triplet>),
# fftconv is linked with the build tree's ../lib after the installed one;
# the installed fftconv keeps the installed one alone.
if(NOT FFT_INSTALL_BIN_TO_LIB STREQUAL "../lib")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(FFT_INSTALLED_FFTCONV "\$ENV{DESTDIR}${CMAKE_INSTALL_BINDIR}/fftconv")
  else()
    set(FFT_INSTALLED_FFTCONV "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/fftconv")
  endif()
  install(CODE "file(RPATH_SET FILE \"${FFT_INSTALLED_FFTCONV}\"
    NEW_RPATH \"\$ORIGIN/${FFT_INSTALL_BIN_TO_LIB}\")")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/include/fftfilter.h ${CMAKE_SOURCE_DIR}/include/fftut.h
  DESTINATION ${FFT_INSTALL_HEADERDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/fftconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/fftconv/fftconv.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME fftconv)
# The README and the documents of docs/ with the pictures they show, which
# fftconv(1) points at.
file(GLOB FFT_DOCS ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${FFT_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# CMake package: fftfilter::headers, fftfilter::fftut, FFTFILTER_MODULE_DIR
# and FFTFILTER_MODULE_PATH.
install(EXPORT fftfilterTargets NAMESPACE fftfilter:: DESTINATION ${FFT_INSTALL_CMAKEDIR})
# The module is loaded by path, never linked, so the package names its
# folder and its file.
set(FFT_MODULE_FILE ${FFT_INSTALL_MODULEDIR}/libfftfilter.so)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/fftfilterConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/fftfilterConfig.cmake
  INSTALL_DESTINATION ${FFT_INSTALL_CMAKEDIR}
  PATH_VARS FFT_INSTALL_MODULEDIR FFT_MODULE_FILE)
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/fftfilterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/fftfilterConfig.cmake
              ${CMAKE_BINARY_DIR}/package/fftfilterConfigVersion.cmake
  DESTINATION ${FFT_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own directory.
file(RELATIVE_PATH FFT_PKGCONFIG_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" FFT_PKGCONFIG_TO_PREFIX "${FFT_PKGCONFIG_TO_PREFIX}")
foreach(dir INCLUDEDIR LIBDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(FFT_PKGCONFIG_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(FFT_PKGCONFIG_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/fftfilter.pc.in ${CMAKE_BINARY_DIR}/package/fftfilter.pc
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/fftfilter.pc DESTINATION ${FFT_INSTALL_PKGCONFIGDIR})
