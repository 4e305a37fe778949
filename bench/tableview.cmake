# Host lists on screen: display XML through the object parser into a shown table view, beside a
# QTableView over a QStandardItemModel and a QSortFilterProxyModel with the same data.
zav_add_bench(bench_tableview SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tableview.cpp LIBS ZAVWIDGETPARSER)
