# XSLT of host replies: XSLModule (Xalan-C) beside libxslt, which only the benchmark links.
find_package(LibXml2 REQUIRED)
find_package(LibXslt REQUIRED)
zav_add_bench(bench_xslt SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_xslt.cpp LIBS LibXslt::LibXslt LibXml2::LibXml2)
add_dependencies(bench_xslt zavxslengine)
