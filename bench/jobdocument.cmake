# Reading a print-job document (settings, data sections, images) beside one XML stream pass over
# the same bytes.
zav_add_bench(bench_jobdocument SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_jobdocument.cpp LIBS typhorcore)
