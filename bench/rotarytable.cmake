# A rotary-table move over TCP against the fake controller of the tests, beside the floor of the
# same 200 ms poll pauses and a bare socket ping-pong of the same frames.
if(TARGET Gadrel)
  zav_add_bench(bench_rotarytable SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_rotarytable.cpp
    ${PROJECT_SOURCE_DIR}/tests/Gadrel/fakerotarycontroller.h LIBS Gadrel)
  target_include_directories(bench_rotarytable PRIVATE ${PROJECT_SOURCE_DIR}/tests/Gadrel)
endif()
