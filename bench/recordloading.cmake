# Record tree of a description built from its elements beside parsing it alone; sample host
# data of a long subfile beside the same texts built by plain appends.
zav_add_bench(bench_recordloading SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_recordloading.cpp LIBS ZAVVOG Qt5::Widgets)
