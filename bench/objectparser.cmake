# Screens built by the object parser: controls and a data container, beside bare SAX reading
# and a QStandardItemModel of the same cells.
zav_add_bench(bench_objectparser SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_objectparser.cpp)
