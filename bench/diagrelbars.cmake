# Charts: the bar mapper, a pie update and the value axis beside the chart kit's own mappers and
# default axes. The host tables are parsed from screen XML with the chart tests' fixtures.
include(${CMAKE_CURRENT_LIST_DIR}/widgetsupport.cmake)
if(TARGET diagrelcore AND TARGET zavwidgettestsupport)
  zav_add_bench(bench_diagrelbars SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_diagrelbars.cpp
    LIBS diagrelcore zavtestsupport zavwidgettestsupport)
  target_include_directories(bench_diagrelbars PRIVATE ${PROJECT_SOURCE_DIR}/tests/Diagrel)
endif()
