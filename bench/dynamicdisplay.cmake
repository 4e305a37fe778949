# The session's dynamic display: incoming displays, switching, cache and the load round trip.
zav_add_bench(bench_dynamicdisplay SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_dynamicdisplay.cpp LIBS scenorcore)
