# The record tree's generated stylesheet pair applied to a host reply and to the screen's
# entries: XSLModule (Xalan-C) beside libxslt in the same process, which only the benchmark links.
find_package(LibXml2 REQUIRED)
find_package(LibXslt REQUIRED)
zav_add_bench(bench_recordxslpair SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_recordxslpair.cpp
              LIBS ZAVVOG Qt5::Widgets LibXslt::LibXslt LibXml2::LibXml2)
add_dependencies(bench_recordxslpair zavxslengine)
