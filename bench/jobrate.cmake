# Jobs per minute through the print manager's job list, transformation threads and worker pool
# (test workers answering at once, a printer that takes everything), beside a bare loop of the
# send primitive on the same workers.
add_executable(bench_fakesetterly ${PROJECT_SOURCE_DIR}/tests/PLUGINS/Typhor/Setterly/fakesetterly.cpp
  ${PROJECT_SOURCE_DIR}/PLUGINS/Typhor/Setterly/setterly.qrc)
target_link_libraries(bench_fakesetterly PRIVATE setterlycore)
set_target_properties(bench_fakesetterly PROPERTIES AUTORCC_OPTIONS "--no-compress")
zav_warnings(bench_fakesetterly)
zav_add_bench(bench_jobrate SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_jobrate.cpp LIBS typhorcore)
target_compile_definitions(bench_jobrate PRIVATE BENCH_FAKE_SETTERLY="$<TARGET_FILE:bench_fakesetterly>")
add_dependencies(bench_jobrate bench_fakesetterly)
