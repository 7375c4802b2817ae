# The model on the real account manager, realtime client, capture and player: one whole session.
quenlith_add_test(NAME test_appstate_endtoend SOURCES AppStateEndToEndTest.cpp
                  LIBS quenlith_shell quenlith_realtime_double quenlith_backend_double LABELS services TIMEOUT 120)
# Plays into and records from the one shared test sound server.
set_tests_properties(test_appstate_endtoend PROPERTIES RESOURCE_LOCK sound_server)
