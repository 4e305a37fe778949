# The screen fixtures of the widget tests (a display parsed from screen XML through the object
# parser and the GUI session's creator), for benchmarks that build host screens. The test tree
# defines them when it is configured; a benchmark-only build gets the same here.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
if(NOT TARGET zavtestsupport)
  add_library(zavtestsupport STATIC ${PROJECT_SOURCE_DIR}/tests/support/testsupport.cpp)
  target_include_directories(zavtestsupport PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(zavtestsupport PUBLIC Duravo Qt5::Test)
endif()
if(NOT TARGET zavwidgettestsupport AND TARGET ZAVWIDGETPARSER)
  add_library(zavwidgettestsupport INTERFACE)
  foreach(area FRAMEWORK TABLES INPUTS GRAPHICS TESTMANAGER)
    target_include_directories(zavwidgettestsupport INTERFACE ${PROJECT_SOURCE_DIR}/tests/ZAVWIDGETPARSER/${area})
  endforeach()
  target_include_directories(zavwidgettestsupport INTERFACE ${PROJECT_SOURCE_DIR}/tests/Duravo/OBJECTPARSER)
  target_link_libraries(zavwidgettestsupport INTERFACE ZAVWIDGETPARSER)
endif()
