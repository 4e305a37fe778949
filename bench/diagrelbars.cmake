# Charts: the bar mapper, a pie update and the value axis beside the chart kit's own mappers and
# default axes.
if(TARGET diagrelcore)
  zav_add_bench(bench_diagrelbars SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_diagrelbars.cpp LIBS diagrelcore)
endif()
