# The cost of one rebuild of the overview and statistics texts: ICU formatters and the daily series.
quenlith_add_benchmark(NAME bench_overview SOURCES ${CMAKE_CURRENT_LIST_DIR}/OverviewBench.cpp LIBS quenlith_mainwindow)
