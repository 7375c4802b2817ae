# The test desktop and the outside-click monitor, on the xcb platform of the test X server. The
# click tests move the real pointer and map managed windows (which changes the window manager's
# client list), so they share the client-list lock with the other X tests.
quenlith_add_test(NAME test_desktopharness SOURCES DesktopHarnessTest.cpp LIBS quenlith_platform Qt6::Widgets
                  LABELS services TIMEOUT 60 ENVIRONMENT QT_QPA_PLATFORM=xcb)

quenlith_add_test(NAME test_globalclickmonitor SOURCES GlobalClickMonitorTest.cpp LIBS quenlith_platform
                  LABELS services TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=xcb)
quenlith_add_test(NAME test_globalclickmonitor_offscreen SOURCES GlobalClickMonitorTest.cpp LIBS quenlith_platform
                  TIMEOUT 60 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
set_tests_properties(test_desktopharness test_globalclickmonitor PROPERTIES RESOURCE_LOCK x11_client_list)
