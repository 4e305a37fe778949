# The calculation run of the transport control's main window (mean selection, log, progress,
# calculation, writing to the host simulator, closing box) beside the calculation plus record
# formatting alone.
zav_add_bench(bench_transportrun SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_transportrun.cpp LIBS trafolencore zavhostsim)
