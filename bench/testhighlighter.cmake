# The script highlighter over a 5,000-line record, beside the same document laid out without it.
zav_add_bench(bench_testhighlighter SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_testhighlighter.cpp LIBS ZAVWIDGETPARSER)
