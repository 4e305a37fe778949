# The parts of a display telegram taken while it is read, beside the text cuts of 3c2dfc8.
zav_add_bench(bench_telegramparts SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_telegramparts.cpp)
