# Charts on screen: a line chart of 100,000 points from a host table painted and zoomed, beside a
# bare QChartView showing the same points.
include(${CMAKE_CURRENT_LIST_DIR}/widgetsupport.cmake)
if(TARGET diagrelcore AND TARGET zavwidgettestsupport)
  zav_add_bench(bench_diagrelpaint SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_diagrelpaint.cpp
    LIBS diagrelcore zavtestsupport zavwidgettestsupport)
  target_include_directories(bench_diagrelpaint PRIVATE ${PROJECT_SOURCE_DIR}/tests/Diagrel)
endif()
