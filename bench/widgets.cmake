# Displays of labels and combo boxes built from screen XML by the object parser and the GUI
# object creator, beside the same widgets loaded from a Qt Designer form by QUiLoader.
find_package(Qt5 5.15 REQUIRED COMPONENTS UiTools)
zav_add_bench(bench_widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_widgets.cpp LIBS ZAVWIDGETPARSER Qt5::UiTools)
