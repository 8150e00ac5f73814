# Configures the project afresh in each build type and reads whether development options are
# honoured: on in Debug (the test build), off in Release (what players get).
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -P dev_build_default.cmake
foreach(pair "Debug;ON" "Release;OFF" "RelWithDebInfo;OFF")
  list(GET pair 0 type)
  list(GET pair 1 expected)
  set(dir "${WORK}/${type}")
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${dir}" -G Ninja -DCMAKE_BUILD_TYPE=${type}
            -DGLYPHFALL_TESTS=OFF -DGLYPHFALL_BENCH=OFF
    RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE errors)
  set(value "")
  if(EXISTS "${dir}/CMakeCache.txt")
    file(STRINGS "${dir}/CMakeCache.txt" line REGEX "^GLYPHFALL_DEV_BUILD:BOOL=")
    string(REGEX REPLACE "^GLYPHFALL_DEV_BUILD:BOOL=" "" value "${line}")
  endif()
  file(REMOVE_RECURSE "${dir}")
  if(NOT configured EQUAL 0)
    file(REMOVE_RECURSE "${WORK}")
    message(FATAL_ERROR "configuring a ${type} build failed: ${errors}")
  endif()
  if(NOT value STREQUAL expected)
    file(REMOVE_RECURSE "${WORK}")
    message(FATAL_ERROR "a fresh ${type} build has GLYPHFALL_DEV_BUILD=${value}, not ${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
