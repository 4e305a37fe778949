# One position of five 1280 x 1024 frames captured through the stereo camera worker and the
# simulated camera library (depth map and four images per frame), with and without the element's
# relays and preview, beside the floor: saving the same four images and one copy of the depth
# map per frame.
if(TARGET Gadrel)
  zav_add_bench(bench_stereocamera SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_stereocamera.cpp
    ${PROJECT_SOURCE_DIR}/tests/Gadrel/fakenxlib.h LIBS Gadrel)
  target_include_directories(bench_stereocamera PRIVATE ${PROJECT_SOURCE_DIR}/tests/Gadrel)
endif()
