# The system monitor: the navigation tree read from a large navigation document beside a
# QStandardItemModel with the same items, and the trace view's paging (windows of rows merged
# into the page) beside the same rows in a QStandardItemModel behind a QSortFilterProxyModel.
if(TARGET vigilorcore)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
  zav_add_bench(bench_monitor SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_monitor.cpp
    LIBS vigilorcore Qt5::Test)
endif()
