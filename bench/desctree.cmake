# Screen-description tree: the tree model's add worker and a display walk beside a
# QStandardItemModel of the same shape.
zav_add_bench(bench_desctree SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_desctree.cpp LIBS ZAVVOG)
