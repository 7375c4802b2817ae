quenlith_add_benchmark(NAME bench_theme SOURCES ThemeBench.cpp LIBS quenlith_shell)
