# Screen-description tree: the tree model's add worker and a display walk beside a
# QStandardItemModel of the same shape.
zav_add_bench(bench_desctree SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_desctree.cpp LIBS ZAVVOG)
# Attribute lookups by name and by flags beside a plain hash of the same names.
zav_add_bench(bench_attributelookup SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_attributelookup.cpp LIBS ZAVVOG)
# Attribute display: one repaint of a 2,000-object tree beside a QStandardItemModel.
zav_add_bench(bench_attributedisplay SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_attributedisplay.cpp LIBS ZAVVOG)
# Drag start of an object under a large merged catalogue beside a plain copy of the same elements.
zav_add_bench(bench_objectdrag SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_objectdrag.cpp LIBS ZAVVOG)
# Object tree of a display built from its elements beside parsing the document alone.
zav_add_bench(bench_objectbuild SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_objectbuild.cpp LIBS ZAVVOG)
# The object tree model's buildFromElement on displays of 500 and 2,000 objects beside a
# QStandardItemModel walk of the same documents.
zav_add_bench(bench_objecttreemodel SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_objecttreemodel.cpp LIBS ZAVVOG)
