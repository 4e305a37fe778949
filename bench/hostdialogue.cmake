# The GUI session's host dialogue against the host simulator on loopback.
zav_add_bench(bench_hostdialogue SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_hostdialogue.cpp LIBS scenorcore zavhostsim)
add_dependencies(bench_hostdialogue zavxslengine)
