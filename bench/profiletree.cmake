# The start centre's profile tree (50 profiles x 10 plug-ins) beside a tree of plain labels.
zav_add_bench(bench_profiletree SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_profiletree.cpp LIBS marvoltcore)
