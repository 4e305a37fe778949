# Container layouts of host screens: one layout pass over 500 children for each layout type,
# beside the same children in the plain Qt layout.
zav_add_bench(bench_layouts SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_layouts.cpp LIBS ZAVWIDGETPARSER)
