# Format variable assignments: 1,000 use counts and one field rename over an index of 10,000
# entries of 500 variables, beside a plain count over a QStringList of the same texts.
zav_add_bench(bench_formatassignments SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_formatassignments.cpp LIBS ZAVVOG Qt5::Widgets)
