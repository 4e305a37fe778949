# Displays of input fields built from screen XML and their return data, beside the same plain Qt
# widgets built in code and their values written into a DOM document directly.
zav_add_bench(bench_inputs SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_inputs.cpp LIBS ZAVWIDGETPARSER)
