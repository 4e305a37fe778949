# A long host list loaded block by block and its return data, beside a QTableView over a
# QStandardItemModel and a QSortFilterProxyModel taking the same blocks.
zav_add_bench(bench_tableloading SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tableloading.cpp LIBS ZAVWIDGETPARSER)
