# Audio sources: the application list and the browser tabs. The end-to-end tests play the window
# manager on the shared test X server and rewrite its client list, so they never run at the same
# time as each other.
quenlith_add_test(NAME test_tablister SOURCES TabListerTest.cpp LIBS quenlith_engine TIMEOUT 60)

quenlith_add_test(NAME test_tablister_helper
                  SOURCES TabListerHelperTest.cpp ${CMAKE_SOURCE_DIR}/tests/platform/FakeWindowManager.cpp
                  LIBS quenlith_engine LABELS services TIMEOUT 60)
target_compile_definitions(test_tablister_helper PRIVATE QUENLITH_WINDOW_HELPER="$<TARGET_FILE:quenlith-windows>")
add_dependencies(test_tablister_helper quenlith-windows)

quenlith_add_test(NAME test_runningapplist
                  SOURCES RunningAppListTest.cpp ${CMAKE_SOURCE_DIR}/tests/platform/FakeWindowManager.cpp
                  LIBS quenlith_engine LABELS services TIMEOUT 60)

set_tests_properties(test_tablister_helper test_runningapplist PROPERTIES RESOURCE_LOCK x11_client_list)
