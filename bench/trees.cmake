# Host trees: the tree container beside a QStandardItemModel of the same cells.
zav_add_bench(bench_trees SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_trees.cpp)
