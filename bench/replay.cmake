# One replay step of a 10,000 × 20 table with 0, 50 and 500 check elements in its record, beside
# the plain loop of the table-check benchmark over the same cells; then a display's arrival to its
# trigger after a 5 ms "DisplayWait", beside a bare 5 ms timer.
zav_add_bench(bench_replay SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_replay.cpp LIBS ZAVWIDGETPARSER)
