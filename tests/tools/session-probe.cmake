# session-probe: runs the model for one session without windows and prints its changes as JSON lines.
add_executable(session-probe ${CMAKE_CURRENT_LIST_DIR}/session-probe/SessionProbe.cpp)
target_link_libraries(session-probe PRIVATE quenlith_app Qt6::Gui)
quenlith_target_defaults(session-probe)

quenlith_add_test(NAME test_session_probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/session-probe/SessionProbeTest.cpp
                  LIBS quenlith_app quenlith_realtime_double quenlith_backend_double LABELS services TIMEOUT 120)
target_compile_definitions(test_session_probe PRIVATE QUENLITH_PROBE_PATH="$<TARGET_FILE:session-probe>")
add_dependencies(test_session_probe session-probe)
# Records from the shared sound server and uses the program's own keychain item.
set_tests_properties(test_session_probe PROPERTIES RESOURCE_LOCK "sound_server;quenlith_session_item"
                     LABELS "services;sound")
