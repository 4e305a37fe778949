# Saving a long route and a waypoint with many racks against the host simulator, beside the same
# number of empty requests through the same channel.
zav_add_bench(bench_transportsave SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_transportsave.cpp
  LIBS trafolencore zavhostsim)
