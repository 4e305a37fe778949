# Packing 160 capture files into one archive and uploading it to an FTP server on loopback, beside
# Debian's zip and curl on the same folder and archive.
if(TARGET Gadrel)
  zav_add_bench(bench_filetransmission SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_filetransmission.cpp LIBS Gadrel)
  target_include_directories(bench_filetransmission PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
