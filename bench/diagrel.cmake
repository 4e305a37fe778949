# Charts: an XY series rebuilt over a host table (parsed from screen XML with the chart tests'
# fixtures) beside the chart kit's own mapper over a QStandardItemModel, and a category axis of
# many texts.
include(${CMAKE_CURRENT_LIST_DIR}/widgetsupport.cmake)
if(TARGET diagrelcore AND TARGET zavwidgettestsupport)
  zav_add_bench(bench_diagrel SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_diagrel.cpp
    LIBS diagrelcore zavtestsupport zavwidgettestsupport)
  target_include_directories(bench_diagrel PRIVATE ${PROJECT_SOURCE_DIR}/tests/Diagrel)
endif()
