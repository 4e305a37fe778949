# The parts of a display telegram as the session takes them, beside the text cuts of 3c2dfc8.
zav_add_bench(bench_telegramparts SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_telegramparts.cpp LIBS scenorcore)
