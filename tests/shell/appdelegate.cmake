# The tray mark, the panel's placement, and the delegate with its tray, menu and windows.
quenlith_add_test(NAME test_panelplacement SOURCES PanelPlacementTest.cpp LIBS quenlith_app TIMEOUT 60)
quenlith_add_test(NAME test_zorviconengine SOURCES ZorvIconEngineTest.cpp LIBS quenlith_app TIMEOUT 60)
# Real windows, a real tray and real clicks on the test desktop: it moves the pointer and maps
# managed windows, so it takes the client-list lock of the other X tests.
quenlith_add_test(NAME test_appdelegate SOURCES AppDelegateTest.cpp LIBS quenlith_app
                  LABELS services TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=xcb)
set_tests_properties(test_appdelegate PROPERTIES RESOURCE_LOCK x11_client_list)
