# Table clipboard and export: CSV files, the spreadsheet workbook, copy and paste of a host table,
# beside the same cells written straight with QTextStream and libxlsxwriter.
zav_add_bench(bench_tableexport SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tableexport.cpp
  LIBS ZAVWIDGETPARSER PkgConfig::XLSXWRITER)
