# Running applications and the window helper. The X tests play the window manager on the shared
# test X server and rewrite its client list, so they never run at the same time.
quenlith_add_test(NAME test_desktopentries SOURCES DesktopEntryIndexTest.cpp LIBS quenlith_platform TIMEOUT 60)

quenlith_add_test(NAME test_windowhelper SOURCES WindowHelperTest.cpp FakeWindowManager.cpp
                  LIBS quenlith_platform LABELS services TIMEOUT 60)
target_compile_definitions(test_windowhelper PRIVATE QUENLITH_WINDOW_HELPER="$<TARGET_FILE:quenlith-windows>")
add_dependencies(test_windowhelper quenlith-windows)

quenlith_add_test(NAME test_runningapplications SOURCES SystemRunningApplicationsTest.cpp FakeWindowManager.cpp
                  LIBS quenlith_platform LABELS services TIMEOUT 60)

set_tests_properties(test_windowhelper test_runningapplications PROPERTIES RESOURCE_LOCK x11_client_list)
