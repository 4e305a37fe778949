# The drawing sheet filled with a large quadrant and rendered once, and the management dialog
# filled for a large company with one selection change; beside plain graphics items and bare
# table items.
zav_add_bench(bench_transportsheet SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_transportsheet.cpp LIBS trafolencore)
