# Per-frame cost of the island's waveform: drawing its bars and taking one level.
quenlith_add_benchmark(NAME bench_island SOURCES ${CMAKE_CURRENT_LIST_DIR}/IslandBench.cpp LIBS quenlith_shell)
