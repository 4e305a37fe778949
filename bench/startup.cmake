# Whole-process start-up of the plug-in loader beside a minimal Qt MDI program.
add_executable(bench_startup_minimal ${CMAKE_CURRENT_LIST_DIR}/startup_minimal.cpp)
target_link_libraries(bench_startup_minimal PRIVATE Qt5::Widgets)

# The loader starts the demonstration plug-in of the test tree; without the tests it is built here.
if(NOT TARGET tstguiplugin)
  set(ZAV_BENCH_PLUGIN_DIR ${CMAKE_BINARY_DIR}/bench-plugins)
  add_library(tstguiplugin MODULE
    ${PROJECT_SOURCE_DIR}/tests/Marvolt/plugins/tstguiplugin.cpp
    ${PROJECT_SOURCE_DIR}/tests/Marvolt/plugins/tstguiplugin.h
    ${PROJECT_SOURCE_DIR}/tests/Marvolt/plugins/testevents.h)
  target_link_libraries(tstguiplugin PRIVATE Duravo)
  set_target_properties(tstguiplugin PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ZAV_BENCH_PLUGIN_DIR})
else()
  set(ZAV_BENCH_PLUGIN_DIR ${CMAKE_BINARY_DIR}/tests/hostlet-plugins)
endif()

zav_add_bench(bench_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_compile_definitions(bench_startup PRIVATE
  ZAV_HOSTLET_BINARY="$<TARGET_FILE:Hostlet>"
  ZAV_MINIMAL_BINARY="$<TARGET_FILE:bench_startup_minimal>"
  ZAV_STARTUP_PLUGIN_DIR="${ZAV_BENCH_PLUGIN_DIR}")
add_dependencies(bench_startup Hostlet bench_startup_minimal tstguiplugin zavwndweb)
