# Host tree views built from screen XML and filtered by value, beside a QTreeWidget of the same
# texts and a recursive QSortFilterProxyModel filter over a QStandardItemModel of the same rows.
zav_add_bench(bench_treeview SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_treeview.cpp LIBS ZAVWIDGETPARSER)
