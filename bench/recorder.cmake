# The recorder's writers filling 500 and 5,000 records, beside plain QDom appends to a held record.
zav_add_bench(bench_recorder SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_recorder.cpp LIBS ZAVWIDGETPARSER)
