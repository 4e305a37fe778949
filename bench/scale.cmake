# Weighings through the scale element and its worker against the scripted scale on a
# pseudo-terminal pair, beside bare request/reply round trips of the same bytes; and the idle
# cost of the USB signal-light worker's polling beside a bare 250 ms timer.
if(TARGET Gadrel)
  zav_add_bench(bench_scale SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_scale.cpp
    ${PROJECT_SOURCE_DIR}/tests/Gadrel/fakescale.h LIBS Gadrel)
  target_include_directories(bench_scale PRIVATE ${PROJECT_SOURCE_DIR}/tests/Gadrel)
endif()
