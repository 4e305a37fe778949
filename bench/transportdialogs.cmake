# The quadrant chooser and the transport-mean selection shown for a company of 50 quadrants and
# 500 means, one selection change with the marking each, beside the same tables filled by a bare
# setItem loop.
zav_add_bench(bench_transportdialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_transportdialogs.cpp
  LIBS trafolencore)
