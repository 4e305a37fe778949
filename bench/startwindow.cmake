# Process start to the start centre's shown window (1 and 50 profiles x 10 plug-ins) beside a bare
# QApplication showing an empty QMainWindow.
add_executable(bench_startwindow_marvolt ${CMAKE_CURRENT_LIST_DIR}/startwindow_marvolt.cpp)
target_link_libraries(bench_startwindow_marvolt PRIVATE marvoltcore)
add_executable(bench_startwindow_bare ${CMAKE_CURRENT_LIST_DIR}/startwindow_bare.cpp)
target_link_libraries(bench_startwindow_bare PRIVATE Qt5::Widgets)
zav_add_bench(bench_startwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_startwindow.cpp)
target_compile_definitions(bench_startwindow PRIVATE
  ZAV_STARTWINDOW_MARVOLT="$<TARGET_FILE:bench_startwindow_marvolt>"
  ZAV_STARTWINDOW_BARE="$<TARGET_FILE:bench_startwindow_bare>")
add_dependencies(bench_startwindow bench_startwindow_marvolt bench_startwindow_bare)
