# WKB LineStrings of the map: reading and thinning beside a plain QDataStream read.
if(TARGET cartolokit)
  zav_add_bench(bench_wkb SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_wkb.cpp LIBS cartolokit)
endif()
# Panning the map with many markers and long lines, and hit queries, beside a plain graphics scene.
if(TARGET cartolokit)
  zav_add_bench(bench_mapview SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_mapview.cpp LIBS cartolokit)
endif()
# The map element's picture while panning and zooming (tiles, polygons, label picture), beside a
# graphics scene per zoom level with the same items.
if(TARGET cartolocore)
  zav_add_bench(bench_mappaint SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_mappaint.cpp
    ${CMAKE_SOURCE_DIR}/tests/NETMODULE/loopbackhttpserver.cpp LIBS cartolocore)
  target_include_directories(bench_mappaint PRIVATE ${CMAKE_SOURCE_DIR}/tests/NETMODULE)
endif()
