# Table checks of a replay over 1,000 and 10,000 rows of 20 columns, the report written, beside a
# plain loop over the same cell names with a hash of expected texts and a text stream.
zav_add_bench(bench_testchecks SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_testchecks.cpp LIBS ZAVWIDGETPARSER)
