# Per-chunk cost of the realtime clients' framing (send) and delta decoding (receive).
quenlith_add_benchmark(NAME bench_realtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/RealtimeBenchmark.cpp LIBS quenlith_engine)
