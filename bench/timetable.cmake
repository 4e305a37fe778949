# The time table's scene, view and bars beside plain rectangles in a QGraphicsScene.
zav_add_bench(bench_timetable SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_timetable.cpp LIBS ZAVWIDGETPARSER)
