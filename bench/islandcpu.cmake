# The island's CPU use in a running session, against the null overlay (bench/island-cpu.sh). Not a
# Google Benchmark: it drives the whole program on the test services, so it needs the tests' doubles.
if(TARGET quenlith_program_harness)
  add_executable(island-cpu ${CMAKE_CURRENT_LIST_DIR}/IslandCpu.cpp ${CMAKE_CURRENT_LIST_DIR}/ProbeSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessSample.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TestTone.cpp)
  target_link_libraries(island-cpu PRIVATE quenlith_program_harness)
  target_compile_definitions(island-cpu PRIVATE QUENLITH_PROGRAM="$<TARGET_FILE:quenlith>"
    QUENLITH_SESSION_PROBE="$<TARGET_FILE:session-probe>")
  add_dependencies(island-cpu quenlith session-probe)
  quenlith_target_defaults(island-cpu)
endif()
