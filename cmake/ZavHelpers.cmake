# Shared build helpers: compiler cache, warnings, one precompiled Qt header for all targets.

find_program(ZAV_CCACHE ccache)
if(ZAV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Precompiled headers need these sloppiness flags or ccache refuses to cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${ZAV_CCACHE})
endif()

function(zav_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# With ZAV_USE_PCH a tiny object library owns one precompiled Qt header that every other target
# reuses. The precompiled Qt header is off by default: loading its 230 MB image costs every translation unit
# more than parsing the few Qt headers it really uses (a whole build took twice the CPU time with it),
# and ccache cannot share its objects between build folders.
option(ZAV_USE_PCH "Compile with the shared precompiled Qt header" OFF)

macro(zav_add_pch_holder)
  if(ZAV_USE_PCH)
    add_library(zav_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
    target_link_libraries(zav_pch PUBLIC Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Xml Qt5::Network)
    target_precompile_headers(zav_pch PUBLIC ${PROJECT_SOURCE_DIR}/cmake/zav_pch.h)
  endif()
endmacro()

function(zav_use_pch target)
  if(ZAV_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM zav_pch)
  endif()
endfunction()

# zav_register_test(<test> <program target> [TIMEOUT <seconds>] [ARGS <arguments...>] [ENVIRONMENT <VAR=value...>])
# Registers a run of a test program with CTest. Each test runs headless in a work folder of its own
# (testwork/<test>) and in a home of its own below it: HOME and the XDG folders point there, and
# zav-test-run.sh makes them anew before the program starts. So no test reads or writes the user's
# folders, and two build folders can run their suites at once. The temporary folder stays the
# system's: local sockets in a test's temporary folders need short paths (scripts/leftovers.sh
# checks that the tests leave nothing there).
function(zav_register_test name target)
  cmake_parse_arguments(R "" "TIMEOUT" "ARGS;ENVIRONMENT" ${ARGN})
  if(NOT R_TIMEOUT)
    set(R_TIMEOUT 300)
  endif()
  set(workdir ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${workdir})
  add_test(NAME ${name} COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/zav-test-run.sh $<TARGET_FILE:${target}> ${R_ARGS})
  set(environment
    QT_QPA_PLATFORM=offscreen
    ZAV_TEST_WORKDIR=${workdir}
    HOME=${workdir}/home
    XDG_CACHE_HOME=${workdir}/home/.cache
    XDG_CONFIG_HOME=${workdir}/home/.config
    XDG_DATA_HOME=${workdir}/home/.local/share
    XDG_RUNTIME_DIR=${workdir}/run
    ${R_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${workdir}
    ENVIRONMENT "${environment}"
    TIMEOUT ${R_TIMEOUT})
  zav_sanitizer_test_environment(${name})
endfunction()

# zav_add_qtest(<name> LABEL <label> SOURCES <files...> [LIBS <libs...>] [SERIAL])
function(zav_add_qtest name)
  cmake_parse_arguments(T "SERIAL" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE zavtestsupport Qt5::Test ${T_LIBS})
  zav_warnings(${name})
  # The test code itself is compiled with -Og: that halves its compile time, the
  # largest share of a whole build, while the libraries under test keep their own flags.
  target_compile_options(${name} PRIVATE -Og)
  zav_use_pch(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Libraries the shared library loads at run time rather than links.
  if(TARGET zavxslengine)
    add_dependencies(${name} zavxslengine)
  endif()
  zav_register_test(${name} ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}")
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
