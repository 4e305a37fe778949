# Undo and redo of 200 pasted objects on a display of 2,000 beside a QUndoStack of the same
# plain DOM changes.
zav_add_bench(bench_treeundo SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_treeundo.cpp LIBS ZAVVOG)
