# The latency of a session's data path in both directions (bench/latency.sh): the model with its
# real capture, client and player on the test sound server and the local realtime double. Not a
# Google Benchmark: it measures a running session, so it needs the tests' doubles.
if(TARGET quenlith_realtime_double)
  add_executable(session-latency
    ${CMAKE_CURRENT_LIST_DIR}/SessionLatency.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LatencyRecorder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BurstEndDetector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MarkerService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MicTone.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SinkMonitor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonitorClock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PulseStream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProbedSessionComponents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WakeLateness.cpp)
  target_link_libraries(session-latency PRIVATE quenlith_engine quenlith_realtime_double PkgConfig::PULSE)
  quenlith_target_defaults(session-latency)

  # Only that the run works and measures, in a few seconds; its figures are read by hand.
  add_test(NAME session_latency_smoke COMMAND session-latency --seconds 3 --measure-only)
  set_tests_properties(session_latency_smoke PROPERTIES LABELS "services;sound" RESOURCE_LOCK sound_server
                       TIMEOUT 60 SKIP_RETURN_CODE 77)
endif()
