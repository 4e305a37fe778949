# A print job's images written to disk beside the whole-file-system sync and the per-file save
# of the builds before.
zav_add_bench(bench_jobimagewrite SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_jobimagewrite.cpp LIBS typhorcore)
