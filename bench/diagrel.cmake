# Charts: an XY series rebuilt over the table data model beside the chart kit's own mapper over a
# QStandardItemModel, and a category axis of many texts.
if(TARGET diagrelcore)
  zav_add_bench(bench_diagrel SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_diagrel.cpp LIBS diagrelcore)
endif()
