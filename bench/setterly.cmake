# Warm formatting-objects workers through the print manager's pool beside Debian's fop command
# line (one process per job), on the same XML and XSL.
zav_add_bench(bench_setterly SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_setterly.cpp LIBS typhorcore)
target_compile_definitions(bench_setterly PRIVATE PLUGIN_DIR="${ZAV_PROGRAM_DIR}/PLUGINS/Typhor")
add_dependencies(bench_setterly Setterly setterlyjar)
