# Update packages: download and unpacking, and unpacking alone, beside Debian's unzip.
find_package(Qt5 5.15 REQUIRED COMPONENTS Gui)
zav_add_bench(bench_update SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_update.cpp
  LIBS renovelcore zavhostsim Qt5::GuiPrivate)
