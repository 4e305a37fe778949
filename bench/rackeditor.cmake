# The rack-list validator of the waypoint dialog on long digit runs beside the backtracking
# pattern with QRegExp, and the stock-place table rebuilt after "1-9999".
zav_add_bench(bench_rackeditor SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_rackeditor.cpp LIBS trafolencore)
