# Received bytes as a log line (decoded, masked, cut), beside the masking of 1dc4ed05.
zav_add_bench(bench_receivedlog SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_receivedlog.cpp)
