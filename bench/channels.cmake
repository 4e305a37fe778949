# Channels between the system's own processes: data channel and local IPC beside a plain socket
# pair of the same kind, which is the floor.
zav_add_bench(bench_channels SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_channels.cpp)
