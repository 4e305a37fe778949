# Record model: formats with their values inserted through the record model beside a
# QStandardItemModel of the same shape.
zav_add_bench(bench_recordmodel SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_recordmodel.cpp LIBS ZAVVOG Qt5::Widgets)
