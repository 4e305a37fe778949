# Stylesheet upkeep: leftover references and the subfile removal walk on 1 MB and 5 MB
# descriptions beside a plain DOM walk over every attribute.
zav_add_bench(bench_recordstylesheetupkeep SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_recordstylesheetupkeep.cpp LIBS ZAVVOG Qt5::Widgets)
