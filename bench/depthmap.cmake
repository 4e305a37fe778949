# Depth maps of 8 angles x 5 frames ingested and evaluated by the stereo data worker, beside the
# floor (the same points into a dense per-angle matrix keeping the greatest height) and the
# filter chain with the plain "x | y" grid hash.
if(TARGET Gadrel)
  zav_add_bench(bench_depthmap SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_depthmap.cpp LIBS Gadrel)
endif()
