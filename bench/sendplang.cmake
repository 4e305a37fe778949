# Raw printer data over TCP: the printer access's send beside a plain socket write of the same bytes.
zav_add_bench(bench_sendplang SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sendplang.cpp LIBS typhorcore)
