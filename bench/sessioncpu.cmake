# A steady microphone session's CPU use against parec | pacat (bench/session-cpu.sh). Not a Google
# Benchmark: it drives session-probe on the test services, so it needs the tests' doubles.
if(TARGET quenlith_program_harness)
  add_executable(session-cpu ${CMAKE_CURRENT_LIST_DIR}/SessionCpu.cpp ${CMAKE_CURRENT_LIST_DIR}/ProcessSample.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TestTone.cpp)
  target_link_libraries(session-cpu PRIVATE quenlith_program_harness)
  target_compile_definitions(session-cpu PRIVATE QUENLITH_SESSION_PROBE="$<TARGET_FILE:session-probe>")
  add_dependencies(session-cpu session-probe)
  quenlith_target_defaults(session-cpu)
endif()
