# Record stylesheets: one field edit's regeneration on a display of 30 formats beside writing
# the same description out with QDomDocument::toString.
zav_add_bench(bench_recordstylesheets SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_recordstylesheets.cpp LIBS ZAVVOG Qt5::Widgets)
