# WKB LineStrings of the map: reading and thinning beside a plain QDataStream read.
if(TARGET cartolokit)
  zav_add_bench(bench_wkb SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_wkb.cpp LIBS cartolokit)
endif()
