# One replay step of a 10,000 × 20 table with 0, 50 and 500 check elements in its record, beside
# the same walk over the same cells with Qt alone; then a display's arrival to its
# trigger after a 5 ms "DisplayWait", beside a bare 5 ms timer; then a whole replay against the
# host simulator's demo host (a process of its own) beside its waits alone.
zav_add_bench(bench_replay SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_replay.cpp LIBS ZAVWIDGETPARSER scenorcore)
add_dependencies(bench_replay hostsim)
target_compile_definitions(bench_replay PRIVATE HOSTSIM_PATH="$<TARGET_FILE:hostsim>"
  DEMO_SCREENS_DIR="${PROJECT_SOURCE_DIR}/tools/hostsim/demo")
