# The whole program on the test desktop, driven as a user drives it: through its accessibility
# tree, real clicks and keys, and the test sound server. It uses the real keychain item, the shared
# sound server, both monitors and the pointer, so it takes every lock of the other desktop tests.
quenlith_add_test(NAME test_journey
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JourneyTest.cpp ${CMAKE_CURRENT_LIST_DIR}/AccessibilityDriver.cpp
          ${CMAKE_CURRENT_LIST_DIR}/AccessibilityDriver.h ${CMAKE_CURRENT_LIST_DIR}/SoundCheck.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SoundCheck.h
  LIBS quenlith_program_harness Qt6::Gui Qt6::Network
  LABELS "services;journey;sound" TIMEOUT 400)
target_include_directories(test_journey PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
target_compile_definitions(test_journey PRIVATE
  QUENLITH_PROGRAM="$<TARGET_FILE:quenlith>"
  QUENLITH_ATSPI_DRIVER="${CMAKE_CURRENT_LIST_DIR}/atspi-driver"
  QUENLITH_MONITOR_SPLIT="${CMAKE_SOURCE_DIR}/tests/tools/monitor-split/monitor-split"
  QUENLITH_DEFAULT_SHOTS="${CMAKE_BINARY_DIR}/journey-shots")
add_dependencies(test_journey quenlith)
set_tests_properties(test_journey PROPERTIES
  RESOURCE_LOCK "sound_server;quenlith_session_item;x11_client_list")
