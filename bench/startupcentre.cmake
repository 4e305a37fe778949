# The start centre's plug-in records, IPC broadcasts and information cache beside bare references.
zav_add_bench(bench_startcentre SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_startcentre.cpp LIBS marvoltcore)
target_compile_definitions(bench_startcentre PRIVATE
  ZAV_HOSTLET_BINARY="$<TARGET_FILE:Hostlet>"
  ZAV_STARTCENTRE_PLUGIN_DIR="${ZAV_BENCH_PLUGIN_DIR}")
add_dependencies(bench_startcentre Hostlet tstguiplugin)

# The start-up clean-up of replaced update files beside find(1).
zav_add_bench(bench_updatecleanup SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_updatecleanup.cpp LIBS marvoltcore)
