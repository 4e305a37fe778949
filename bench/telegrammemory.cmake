# The peak resident memory a display telegram adds to a GUI session, each case in a process of its own.
zav_add_bench(bench_telegrammemory SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_telegrammemory.cpp LIBS scenorcore zavhostsim)
add_dependencies(bench_telegrammemory zavxslengine)
