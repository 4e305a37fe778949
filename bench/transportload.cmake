# Loading routes and waypoint assignments from prepared host replies beside one stream-reader
# pass over the same bytes.
zav_add_bench(bench_transportload SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_transportload.cpp LIBS trafolencore)
