# 1,000 parameter reads of the rotary table's motor module through the TMCL worker, one frame in
# flight, against the simulated module on a pseudo-terminal pair, beside bare 9-byte writes and
# 9-byte reads of the same frames on the same kind of pair.
if(TARGET Gadrel)
  zav_add_bench(bench_tmcl SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tmcl.cpp
    ${PROJECT_SOURCE_DIR}/tests/Gadrel/tmclsimulator.h LIBS Gadrel)
  target_include_directories(bench_tmcl PRIVATE ${PROJECT_SOURCE_DIR}/tests/Gadrel)
endif()
