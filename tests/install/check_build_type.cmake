# Configures the project in a scratch folder with each build type a user
# might give, none among them: none gives a Release build, one given is kept.
#
#   cmake -DSOURCE_DIR=<project root> -DWORK=<scratch dir> -DGENERATOR=..
#         -DC_COMPILER=.. -DCXX_COMPILER=.. -P check_build_type.cmake

# "<given>=<expected>"; an empty given names none.
foreach(case "=Release" "Debug=Debug" "RelWithDebInfo=RelWithDebInfo")
  string(REGEX MATCH "^([^=]*)=(.*)$" case "${case}")
  set(given "${CMAKE_MATCH_1}")
  set(expected "${CMAKE_MATCH_2}")
  set(build "${WORK}/build_type_${expected}")
  file(REMOVE_RECURSE "${build}")
  set(named "")
  if(given)
    set(named "-DCMAKE_BUILD_TYPE=${given}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
                          "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                          -DFFT_BUILD_TESTS=OFF -DFFT_BUILD_PYTHON=OFF ${named}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring with '${given}' failed:\n${out}${err}")
  endif()
  file(STRINGS "${build}/CMakeCache.txt" line REGEX "^CMAKE_BUILD_TYPE:")
  file(REMOVE_RECURSE "${build}")
  if(NOT line MATCHES "=${expected}$")
    message(FATAL_ERROR "build type '${given}' gave '${line}', not ${expected}")
  endif()
endforeach()
