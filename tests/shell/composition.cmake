# The model on the real account manager, realtime client, capture and player: one whole session.
quenlith_add_test(NAME test_appstate_endtoend SOURCES AppStateEndToEndTest.cpp
                  LIBS quenlith_app quenlith_realtime_double quenlith_backend_double LABELS services TIMEOUT 120)
# Plays into and records from the one shared test sound server.
set_tests_properties(test_appstate_endtoend PROPERTIES RESOURCE_LOCK sound_server LABELS "services;sound")

# The whole program on the test desktop against the doubles with a stored sign-in, pressed through
# its accessibility tree: shared by the program's session test and the island's CPU measurement.
add_library(quenlith_program_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/ProgramHarness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramHarness.h)
target_include_directories(quenlith_program_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quenlith_program_harness PUBLIC quenlith_account quenlith_realtime_double
  quenlith_backend_double Qt6::Test)
target_compile_definitions(quenlith_program_harness PRIVATE
  QUENLITH_ATSPI_PRESS="${CMAKE_SOURCE_DIR}/tests/tools/atspi-press/atspi-press")
quenlith_target_defaults(quenlith_program_harness)

# The whole program with a stored sign-in on the test desktop, driven through its accessibility tree.
quenlith_add_test(NAME test_program_session SOURCES ProgramSessionTest.cpp
                  LIBS quenlith_program_harness LABELS services TIMEOUT 180)
target_compile_definitions(test_program_session PRIVATE QUENLITH_PROGRAM="$<TARGET_FILE:quenlith>")
add_dependencies(test_program_session quenlith)
set_tests_properties(test_program_session PROPERTIES
  RESOURCE_LOCK "sound_server;quenlith_session_item;x11_client_list")

# The program's choice of Qt Quick scene graph, as a pure function of the environment and the
# OpenGL renderer's name.
quenlith_add_test(NAME test_program_renderer SOURCES QuickRendererChoiceTest.cpp LIBS quenlith_app TIMEOUT 30)
