# Host tables: the table data model with its proxy beside a QStandardItemModel under a
# QSortFilterProxyModel holding the same texts.
zav_add_bench(bench_tabledata SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tabledata.cpp LIBS ZAVWIDGETPARSER)
