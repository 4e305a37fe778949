# A test script of 10,000 records naming 100 external procedures: loaded with the procedures
# merged, renumbered and written, beside QDomDocument parsing and saving the same files.
zav_add_bench(bench_testscript SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_testscript.cpp LIBS ZAVWIDGETPARSER)
