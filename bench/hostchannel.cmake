# Host channel round trip and envelope receive rate, beside plain blocking sockets.
zav_add_bench(bench_hostchannel SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_hostchannel.cpp)
