# Screen requests through the request queue on loopback against the host simulator, beside the
# host channel's raw round trip of the same bytes.
zav_add_bench(bench_screenrequest SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_screenrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reference/plainreader_f05e1e2.cpp LIBS zavhostsim EXPAT::EXPAT)
