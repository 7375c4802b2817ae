# The model on the real account manager, realtime client, capture and player: one whole session.
quenlith_add_test(NAME test_appstate_endtoend SOURCES AppStateEndToEndTest.cpp
                  LIBS quenlith_shell quenlith_realtime_double quenlith_backend_double LABELS services TIMEOUT 120)
# Plays into and records from the one shared test sound server.
set_tests_properties(test_appstate_endtoend PROPERTIES RESOURCE_LOCK sound_server)

# The whole program with a stored sign-in on the test desktop, driven through its accessibility tree.
quenlith_add_test(NAME test_program_session SOURCES ProgramSessionTest.cpp
                  LIBS quenlith_account quenlith_realtime_double quenlith_backend_double LABELS services TIMEOUT 180)
target_compile_definitions(test_program_session PRIVATE QUENLITH_PROGRAM="$<TARGET_FILE:quenlith>"
  QUENLITH_ATSPI_PRESS="${CMAKE_SOURCE_DIR}/tests/tools/atspi-press/atspi-press")
add_dependencies(test_program_session quenlith)
set_tests_properties(test_program_session PROPERTIES
  RESOURCE_LOCK "sound_server;quenlith_session_item;x11_client_list")
