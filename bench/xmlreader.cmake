# The system's XML reader beside Qt's readers (and Xerces-C's, the parser the choice was weighed
# against) on the same documents.
find_package(EXPAT REQUIRED)
zav_add_bench(bench_xmlreader SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_xmlreader.cpp LIBS XercesC::XercesC EXPAT::EXPAT)
