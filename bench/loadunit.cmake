# Load-unit views of 50, 200 and 1,000 cells: painting and mouse moves, beside the same cells
# painted as plain filled rectangles with their texts.
zav_add_bench(bench_loadunit SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_loadunit.cpp LIBS ZAVWIDGETPARSER)
