# realtime-probe: drives one realtime client and prints its callbacks as JSON lines.
add_executable(realtime-probe ${CMAKE_CURRENT_LIST_DIR}/realtime-probe/RealtimeProbe.cpp)
target_link_libraries(realtime-probe PRIVATE quenlith_engine)
quenlith_target_defaults(realtime-probe)

quenlith_add_test(NAME test_realtime_probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/realtime-probe/RealtimeProbeTest.cpp
                  LIBS quenlith_realtime_double TIMEOUT 120)
target_compile_definitions(test_realtime_probe PRIVATE QUENLITH_PROBE_PATH="$<TARGET_FILE:realtime-probe>")
add_dependencies(test_realtime_probe realtime-probe)
