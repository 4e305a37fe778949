# Pasting 200 copied objects into a display of 2,000 objects beside cloning and appending the
# same elements with QDomNode alone.
zav_add_bench(bench_objectpaste SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_objectpaste.cpp LIBS ZAVVOG)
