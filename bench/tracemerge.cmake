# The live trace of the system monitor: new rows merged into a page of 10,000 rows beside a full
# reload of the same rows with setHtml, and the scan for the block of new rows beside the
# regular expression it replaces.
zav_add_bench(bench_tracemerge SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tracemerge.cpp LIBS vigilorcore)
