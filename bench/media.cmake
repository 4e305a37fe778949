# The media worker's frame-rate measurement playing 640 x 480 and 1920 x 1080 MJPG files, beside a
# bare loop of VideoCapture::read, cvtColor and a QImage copy on the same file.
if(TARGET Gadrel)
  zav_add_bench(bench_media SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_media.cpp LIBS Gadrel)
endif()
