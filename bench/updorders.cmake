# Update orders: encoding and decoding of one order, and check orders exchanged with a stand-in
# update process over the local socket, beside a plain data-stream round trip of the same fields.
if(NOT TARGET fakerenovel)
  add_executable(fakerenovel ${CMAKE_SOURCE_DIR}/tests/Marvolt/fakerenovel.cpp)
  target_link_libraries(fakerenovel PRIVATE Duravo updorder)
endif()
zav_add_bench(bench_updorders SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_updorders.cpp LIBS updorder)
target_compile_definitions(bench_updorders PRIVATE FAKE_RENOVEL_BINARY="$<TARGET_FILE:fakerenovel>")
add_dependencies(bench_updorders fakerenovel)
