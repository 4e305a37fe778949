# Print jobs through an output-queue connection from the host simulator, beside the bare host
# channel receiving the same telegrams.
zav_add_bench(bench_outqintake SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_outqintake.cpp LIBS typhorcore zavhostsim)
