# The device library's frame: capture sequences stepped by elements that answer at once and by a
# worker in its own thread, and worker log lines relayed to an element's level signals, beside
# bare signals between the same threads.
if(TARGET Gadrel)
  zav_add_bench(bench_gadrel SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_gadrel.cpp LIBS Gadrel)
endif()
