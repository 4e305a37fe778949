# The route-matrix calculation on generated networks beside a plain all-pairs pass over the same
# ratings, and the PTPSTRE record formatting beside snprintf.
zav_add_bench(bench_routematrix SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_routematrix.cpp LIBS trafolencore)
