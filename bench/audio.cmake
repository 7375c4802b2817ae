quenlith_add_benchmark(NAME bench_audiochunker SOURCES AudioChunkerBench.cpp LIBS quenlith_engine PkgConfig::SOXR)
