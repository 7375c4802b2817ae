# Per-frame cost of the sign-in side field and the cost of one paint of the main window's backdrop.
quenlith_add_benchmark(NAME bench_backdrop SOURCES ${CMAKE_CURRENT_LIST_DIR}/BackdropBench.cpp LIBS quenlith_mainwindow)
