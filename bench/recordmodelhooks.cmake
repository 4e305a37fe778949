# Record model hooks: a default subfile format of 200 fields, 200 fields in one bulk step and
# 200 fields one by one on a display of 30 formats, beside QDomDocument::toString.
zav_add_bench(bench_recordmodelhooks SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_recordmodelhooks.cpp LIBS ZAVVOG Qt5::Widgets)
