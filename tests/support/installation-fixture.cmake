# The installation as a user gets it, for the tests of the installed layout: "cmake --install" of
# the build folder BUILD into PREFIX, laid out anew each run with the permissions a package gives
# (the tests make it read-only for themselves with a mount of their own, see readonlyfolder.h).
# With -DREMOVE=ON the installation goes again (the fixture's cleanup).
#   cmake -DBUILD=<build folder> -DPREFIX=<folder> [-DREMOVE=ON] -P installation-fixture.cmake
if(NOT BUILD OR NOT PREFIX)
  message(FATAL_ERROR "installation-fixture: BUILD and PREFIX must be given")
endif()
file(REMOVE_RECURSE "${PREFIX}")
if(REMOVE)
  return()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "installation-fixture: cmake --install failed (${result}):\n${output}")
endif()
message(STATUS "installation-fixture: installed into ${PREFIX}")
