# The rack-collision check of the waypoint dialog on a large company beside one pass over the
# same racks gathered per storage location.
zav_add_bench(bench_transportnetwork SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_transportnetwork.cpp LIBS trafolencore)
